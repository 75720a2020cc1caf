#pragma once

#include <optional>
#include <string>
#include <vector>

#include "orchestration/StageControl.hpp"
#include "stage/StageTransform.hpp"

namespace vistrel::testing {

// A stage that records what the store asks of it and behaves like the real
// one where the store depends on it: it reports a scale at start (computed
// with the real placement and letter-box math), on zoom and on region lock,
// and it knows its screen while running.
class RecordingStageControl final : public StageControl {
public:
    struct Call {
        std::string name;  // "start", "stop", "updateZoomAndFit", "applyZoomAtPoint", "applyRegionLock", "map"
        std::optional<StartRequest> start;
        std::optional<double> multiplier;
        std::optional<double> absoluteFactor;
        std::optional<Point> anchor;
        std::optional<Rect> rect;
        std::optional<ZoomFitMode> fit;
        double extraZoom = 0;
        StopMode stopMode = StopMode::announce;
    };

    void startStage(StartRequest request) override;
    void stopStage(StopMode mode) override;
    void updateZoomAndFit(ZoomFitMode fitMode, double extraZoom) override;
    void applyZoomAtPoint(std::optional<double> multiplier, std::optional<double> absoluteFactor,
                          std::optional<Point> anchorGlobal) override;
    void applyRegionLock(const Rect& sourceGlobalRect) override;
    Rect mapScreenRectToSourceGlobalRect(const Rect& screenRect) override;
    void setVisualPrefs(const VisualPrefs& prefs) override;
    std::optional<ScreenInfo> currentTargetScreen() const override;

    // Calls other than setVisualPrefs, in order.
    std::vector<Call> calls;
    std::vector<VisualPrefs> prefsHistory;
    bool running = false;
    double scale = 1.0;
    bool regionLocked = false;
    // The scale the next zoom request reports (defaults to the absolute factor, or scale × multiplier).
    std::optional<double> nextReportedScale;
    // Simulates pressing Escape on the stage.
    void pressEscape();

    std::vector<std::string> callNames() const;
    const StartRequest& lastStart() const;

private:
    void report();
    StartRequest current_;
    std::optional<ScreenInfo> screen_;
};

}  // namespace vistrel::testing

#pragma once

#include <optional>
#include <string>
#include <vector>

#include "stage/StageControl.hpp"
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
        std::optional<StageStartOptions> start;
        std::optional<double> multiplier;
        std::optional<double> absoluteFactor;
        std::optional<Point> anchor;
        std::optional<Rect> rect;
        std::optional<ZoomFitMode> fit;
        double extraZoom = 0;
        StageStop stopMode = StageStop::updateBeacon;
        std::optional<TrackedTarget> target;
        std::optional<TrackingPrefs> tracking;
    };

    void startStage(StageStartOptions request) override;
    void stopStage(StageStop mode) override;
    void updateZoomAndFit(ZoomFitMode fitMode, double extraZoom) override;
    void applyZoomAtPoint(std::optional<double> multiplier, std::optional<double> absoluteFactor,
                          std::optional<Point> anchorGlobal) override;
    void applyRegionLock(const Rect& sourceGlobalRect) override;
    Rect mapScreenRectToSourceGlobalRect(const Rect& screenRect) override;
    void setVisualPrefs(const StageVisualPrefs& prefs) override;
    std::optional<ScreenInfo> currentTargetScreen() const override;
    bool isActive() const override { return running; }
    void showStageCaption(const std::string& text, double) override { captions.push_back(text); }
    std::optional<PixelBuffer> latestCapturedFrame() const override { return std::nullopt; }
    // Recorded as "followTarget"; answers followVerdict.
    TrackingArbiter::Verdict followTarget(const TrackedTarget& target, const TrackingPrefs& prefs) override;
    void setDragObserver(DragObserver observer) override { dragObserver = std::move(observer); }
    // What the stage would tell of a drag; tests call it as the stage would.
    DragObserver dragObserver;

    // Calls other than setVisualPrefs, in order.
    std::vector<Call> calls;
    std::vector<StageVisualPrefs> prefsHistory;
    std::vector<std::string> captions;
    bool running = false;
    double scale = 1.0;
    bool regionLocked = false;
    // The scale the next zoom request reports (defaults to the absolute factor, or scale × multiplier).
    std::optional<double> nextReportedScale;
    TrackingArbiter::Verdict followVerdict = TrackingArbiter::Verdict::showNow;
    // Simulates pressing Escape on the stage.
    void pressEscape();

    std::vector<std::string> callNames() const;
    const StageStartOptions& lastStart() const;

private:
    void report();
    StageStartOptions current_;
    std::optional<ScreenInfo> screen_;
};

}  // namespace vistrel::testing

#pragma once

#include <memory>

#include "orchestration/StageControl.hpp"
#include "platform/Platform.hpp"

namespace vistrel {

class LiveStageController;

// The store's stage in a running application: the live stage controller,
// wired to the installed platform, to window targeting (click routing and the
// companion's windows), to the box-selection overlay and to the toast.
class LiveStageControl final : public StageControl {
public:
    explicit LiveStageControl(const Platform& platform);
    ~LiveStageControl() override;
    LiveStageControl(const LiveStageControl&) = delete;
    LiveStageControl& operator=(const LiveStageControl&) = delete;

    void startStage(StartRequest request) override;
    void stopStage(StopMode mode) override;
    void updateZoomAndFit(ZoomFitMode fitMode, double extraZoom) override;
    void applyZoomAtPoint(std::optional<double> multiplier, std::optional<double> absoluteFactor,
                          std::optional<Point> anchorGlobal) override;
    void applyRegionLock(const Rect& sourceGlobalRect) override;
    Rect mapScreenRectToSourceGlobalRect(const Rect& screenRect) override;
    void setVisualPrefs(const VisualPrefs& prefs) override;
    std::optional<ScreenInfo> currentTargetScreen() const override;

    // Screen reading reuses the stage's newest frame.
    LiveStageController& controller() { return *controller_; }

private:
    class HudToastPresenter;
    std::unique_ptr<HudToastPresenter> toast_;
    std::unique_ptr<LiveStageController> controller_;
};

}  // namespace vistrel

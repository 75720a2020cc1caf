/*
 * Adapts the StageControl interface to a live stage controller that it owns. The constructor takes
 * the platform's services, adds the toast and three window and overlay queries, and builds the
 * controller from them. After that each call is translated into the controller's own types and
 * forwarded. No stage state is kept here, so questions such as the current screen are answered by
 * the controller.
 */
#include "orchestration/LiveStageControl.hpp"

#include "geometry/WindowInspector.hpp"
#include "overlays/BoxZoomSelector.hpp"
#include "overlays/VistrelHUD.hpp"
#include "stage/LiveStageController.hpp"
#include "stage/StageDependencies.hpp"
#include "stage/StageToastPresenter.hpp"

namespace vistrel {

// Nested and defined here, so the header needs only a forward declaration of it.
class LiveStageControl::HudToastPresenter final : public StageToastPresenter {
public:
    void show(const std::string& text, ToastAccent accent, double duration, ToastForce force) override {
        VistrelHUD::shared().show(text, colour(accent), duration, force == ToastForce::always);
    }

private:
    static RGBAColor colour(ToastAccent accent) {
        switch (accent) {
            case ToastAccent::zoomFeedback:
                return VistrelHUD::zoomAccent;
            case ToastAccent::systemYellow:
                return RGBAColor::systemYellow();
            case ToastAccent::systemOrange:
                return RGBAColor::systemOrange();
        }
        return VistrelHUD::zoomAccent;
    }
};

// The toast is created in the initializer list because the body hands its raw pointer to the
// controller.
LiveStageControl::LiveStageControl(const Platform& platform) : toast_(std::make_unique<HudToastPresenter>()) {
    StageDependencies deps = StageDependencies::fromPlatform(platform);
    // A borrowed pointer: toast_ keeps ownership. It is declared before controller_, so it is
    // destroyed after it and outlives the controller's use of it.
    deps.toast = toast_.get();
    deps.findPIDUnderGlobalPoint = [](Point p) { return WindowInspector::findPIDUnderGlobalPoint(p); };
    deps.visibleAmbientGlobalRects = [] { return WindowInspector::visibleAmbientGlobalRects(); };
    deps.isBoxSelectionActive = [] { return BoxZoomSelector::isBoxSelectionActive(); };
    controller_ = std::make_unique<LiveStageController>(std::move(deps));
}

// Defaulted here, where both owned types are complete; the header only declares them, and
// unique_ptr cannot delete an incomplete type.
LiveStageControl::~LiveStageControl() = default;

// The request arrives by value, so its target and two callbacks can be moved out. The preferences
// nested in request.prefs are flattened into the options field by field, so a new preference has
// to be added here and in setVisualPrefs to take effect both at the start and during a running
// stage.
void LiveStageControl::startStage(StartRequest request) {
    StageStartOptions options;
    options.target = std::move(request.target);
    options.screen = request.screen;
    options.wholeDisplay = request.wholeDisplay;
    options.regionGlobalRect = request.regionGlobalRect;
    options.fitMode = request.fitMode;
    options.extraZoom = request.extraZoom;
    options.filter = request.prefs.filter;
    options.halo = request.prefs.halo;
    options.rail = request.prefs.rail;
    options.escapeExits = request.prefs.escapeExits;
    options.panMode = request.prefs.panMode;
    options.showChrome = request.prefs.showChrome;
    options.onEscape = std::move(request.onEscape);
    options.onScaleChanged = std::move(request.onScaleChanged);
    controller_->startStage(options);
}

void LiveStageControl::stopStage(StopMode mode) {
    // Any mode other than silent stops with updateBeacon.
    controller_->stopStage(mode == StopMode::silent ? StageStop::silent : StageStop::updateBeacon);
}

void LiveStageControl::updateZoomAndFit(ZoomFitMode fitMode, double extraZoom) {
    controller_->updateZoomAndFit(fitMode, extraZoom);
}

void LiveStageControl::applyZoomAtPoint(std::optional<double> multiplier, std::optional<double> absoluteFactor,
                                        std::optional<Point> anchorGlobal) {
    controller_->applyZoomAtPoint(multiplier, absoluteFactor, anchorGlobal);
}

void LiveStageControl::applyRegionLock(const Rect& sourceGlobalRect) {
    controller_->applyRegionLock(sourceGlobalRect);
}

Rect LiveStageControl::mapScreenRectToSourceGlobalRect(const Rect& screenRect) {
    return controller_->mapScreenRectToSourceGlobalRect(screenRect);
}

void LiveStageControl::setVisualPrefs(const VisualPrefs& prefs) {
    // Filled by position, so the order must match the fields of StageVisualPrefs; two swapped
    // values of the same type would still compile.
    controller_->setVisualPrefs(
        StageVisualPrefs{prefs.filter, prefs.halo, prefs.rail, prefs.escapeExits, prefs.panMode, prefs.showChrome});
}

std::optional<ScreenInfo> LiveStageControl::currentTargetScreen() const { return controller_->activeScreen(); }

}  // namespace vistrel

/*
 * Builds the live stage controller from the platform record. The platform services are assigned
 * first, then the toast and three queries are added, and the finished dependencies are moved into
 * the controller. The toast is a function-local static, so the pointer handed over stays valid
 * after the function returns.
 */
#include "orchestration/LiveStageWiring.hpp"

#include "orchestration/HudStageToast.hpp"
#include "overlays/BoxZoomSelector.hpp"
#include "platform/Platform.hpp"

namespace vistrel {

StageDependencies stageDependenciesOf(const Platform& platform) {
    StageDependencies deps;
    deps.mainQueue = platform.mainQueue;
    deps.screens = platform.screens;
    deps.capture = platform.capture;
    deps.panels = platform.stagePanels;
    deps.applications = platform.applications;
    deps.accessibility = platform.accessibility;
    deps.inputHook = platform.stageInput;
    return deps;
}

WindowTargeting windowTargetingOf(const Platform& platform) {
    return WindowTargeting({platform.windows, platform.applications, platform.accessibility, platform.screens});
}

std::unique_ptr<LiveStageController> makeLiveStage(const Platform& platform) {
    // Stateless, so one serves every stage of the process.
    static HudStageToast toast;
    StageDependencies deps = stageDependenciesOf(platform);
    deps.toast = &toast;
    const WindowTargeting targeting = windowTargetingOf(platform);
    // The lambdas hold their own copies of the targeting, because the local one ends with this
    // function while the queries live on in the controller.
    deps.findPIDUnderGlobalPoint = [targeting](Point p) { return targeting.findPIDUnderGlobalPoint(p); };
    deps.visibleAmbientGlobalRects = [targeting] { return targeting.visibleAmbientGlobalRects(); };
    deps.isBoxSelectionActive = [] { return BoxZoomSelector::isBoxSelectionActive(); };
    return std::make_unique<LiveStageController>(std::move(deps));
}

}  // namespace vistrel

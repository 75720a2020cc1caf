// Box zoom: the user drags a rectangle and the stage fills the screen with
// exactly that region — as a new stage, or narrowing the running one.
#include "geometry/DesktopCoords.hpp"
#include "geometry/WindowInspector.hpp"
#include "model/VistrelStore.hpp"
#include "overlays/BoxZoomSelector.hpp"
#include "platform/DesktopScreens.hpp"
#include "platform/Platform.hpp"

namespace vistrel {

void VistrelStore::beginBoxZoomSelection() {
    refreshPermissions();

    std::optional<ScreenInfo> screen = stage_->currentTargetScreen();
    if (!screen) screen = DesktopCoords::screenContaining(DesktopCoords::mouseGlobalPoint());
    if (!screen) {
        if (const DesktopScreens* screens = Platform::current().screens) screen = screens->mainScreen();
    }
    if (!screen) return;

    std::weak_ptr<VistrelStore*> weak = self_;
    const ScreenInfo chosen = *screen;
    BoxZoomSelector::shared().begin(
        chosen,
        [weak, chosen](const Rect& globalRect) {
            if (auto self = weak.lock()) (*self)->onBoxSelected(globalRect, chosen);
        },
        [] {});
}

void VistrelStore::onBoxSelected(const Rect& globalRect, const ScreenInfo& screen) {
    if (stageActive_) {
        const Rect source = stage_->mapScreenRectToSourceGlobalRect(globalRect);
        stage_->applyRegionLock(source);
        setStatusLine("Box Zoom: " + stageZoomBadgeText_);
        return;
    }

    const auto target = WindowInspector::findTargetWindow(true, lastNonSelfPID_, globalRect.center());
    setFitMode(ZoomFitMode::fitScreen);
    setStageActive(true);
    setActiveTargetLabel(target ? target->ownerName : "Screen Region");

    StageControl::StartRequest request = startRequest(target, screen);
    request.wholeDisplay = true;
    request.regionGlobalRect = globalRect;
    request.fitMode = ZoomFitMode::fitScreen;
    request.extraZoom = 1.0;
    stage_->startStage(std::move(request));
    spokenCue("Box zoomed");
}

}  // namespace vistrel

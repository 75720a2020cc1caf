// Box zoom: the user drags a rectangle and the stage fills the screen with
// exactly that region — as a new stage, or narrowing the running one.
#include "geometry/WindowTargeting.hpp"
#include "model/VistrelStore.hpp"
#include "orchestration/StageCommands.hpp"
#include "orchestration/StageCues.hpp"
#include "overlays/BoxZoomSelector.hpp"
#include "platform/DesktopScreens.hpp"
#include "stage/StageControl.hpp"

namespace vistrel {

void StageCommands::beginBoxZoomSelection() {
    refreshPermissions();

    // The running stage's screen wins, then the one under the pointer, then the main screen. With
    // no screen at all the selection never opens.
    std::optional<ScreenInfo> screen = stage_->currentTargetScreen();
    if (!screen) screen = screenContaining(pointerGlobal());
    if (!screen) {
        screen = mainScreen();
    }
    if (!screen) return;

    // The selector may call back after this object is gone, so the handler tests the watch before
    // touching members. The screen is captured by value, so the stage starts on the one the
    // selection opened on.
    const LifetimeToken::Watch alive = lifetime_.watch();
    const ScreenInfo chosen = *screen;
    services_.boxSelector->begin(
        chosen,
        [this, alive, chosen](const Rect& globalRect) {
            if (!alive.expired()) onBoxSelected(globalRect, chosen);
        },
        [] {});
}

void StageCommands::onBoxSelected(const Rect& globalRect, const ScreenInfo& screen) {
    if (store_->stageActive()) {
        // While a stage runs, the drag was made over the magnified picture, so it is mapped back
        // to source coordinates before the region is locked.
        const Rect source = stage_->mapScreenRectToSourceGlobalRect(globalRect);
        stage_->applyRegionLock(source);
        store_->setStatusLine("Box Zoom: " + store_->stageZoomBadgeText());
        return;
    }

    // The rectangle's centre picks the window. Finding none is fine: the label becomes "Screen
    // Region" and the stage still starts.
    const auto target = services_.targeting->findTargetWindow(true, lastNonSelfPID_, globalRect.center());
    store_->setFitMode(ZoomFitMode::fitScreen);
    store_->setStageActive(true);
    store_->setActiveTargetLabel(target ? target->ownerName : "Screen Region");

    StageStartOptions request = startOptions(target, screen);
    // Set after startOptions so that these values win over whatever it filled in.
    request.wholeDisplay = true;
    request.regionGlobalRect = globalRect;
    request.fitMode = ZoomFitMode::fitScreen;
    request.extraZoom = 1.0;
    stage_->startStage(std::move(request));
    spokenCue("Box zoomed");
}

}  // namespace vistrel

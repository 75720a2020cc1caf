#include "app/TrayMenuDispatcher.hpp"

#include "model/VistrelStore.hpp"

namespace vistrel {

void TrayMenuDispatcher::operator()(TrayMenuAction action) const {
    VistrelStore& store = hooks_.ensureStore();
    switch (action) {
        case TrayMenuAction::toggleFull:
            store.toggleStage(ZoomFitMode::fitScreen, true);
            break;
        case TrayMenuAction::boxZoom:
            store.beginBoxZoomSelection();
            break;
        case TrayMenuAction::toggleWidth:
            store.toggleStage(ZoomFitMode::fitHorizontalWidth, true);
            break;
        case TrayMenuAction::toggleChrome:
            store.setShowStageChrome(!store.showStageChrome());
            break;
        case TrayMenuAction::cycleFilter:
            store.cycleVisionFilter();
            break;
        case TrayMenuAction::speakCursor:
            if (hooks_.speakUnderCursor) hooks_.speakUnderCursor(store.stageController(), store.stageActive());
            break;
        case TrayMenuAction::togglePelkoMode:
            store.applyProfile(store.lowVisionProfile() ? ZoomProfile::studio : ZoomProfile::lowVision);
            break;
        case TrayMenuAction::openStudio:
            if (hooks_.showStudioWindow) hooks_.showStudioWindow();
            break;
        case TrayMenuAction::quit:
            // Whatever the stage is doing, it is put away (and a natively
            // resized window restored) before the process goes.
            store.exitStage();
            if (quit_) quit_();
            break;
    }
}

}  // namespace vistrel

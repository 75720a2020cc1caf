/*
 * Turns a chosen tray item into a call on the stage commands, their store or an optional hook. The
 * commands are fetched before the switch, so every choice, quit included, goes through
 * ensureCommands() first.
 */
#include "app/TrayMenuDispatcher.hpp"

#include "model/VistrelStore.hpp"
#include "orchestration/StageCommands.hpp"

namespace vistrel {

void TrayMenuDispatcher::operator()(TrayMenuAction action) const {
    StageCommands& commands = hooks_.ensureCommands();
    switch (action) {
        case TrayMenuAction::toggleFull:
            commands.toggleStage(ZoomFitMode::fitScreen, LatchEngine::opticalOnly);
            break;
        case TrayMenuAction::boxZoom:
            commands.beginBoxZoomSelection();
            break;
        case TrayMenuAction::toggleWidth:
            commands.toggleStage(ZoomFitMode::fitHorizontalWidth, LatchEngine::opticalOnly);
            break;
        case TrayMenuAction::toggleChrome:
            // The new value is read from the store at the moment of the click, not from the check
            // mark the menu was drawn with.
            commands.store().setShowStageChrome(!commands.store().showStageChrome());
            break;
        case TrayMenuAction::cycleFilter:
            commands.cycleVisionFilter();
            break;
        case TrayMenuAction::speakCursor:
            // The hook may be empty; the item then does nothing.
            if (hooks_.speakUnderCursor) hooks_.speakUnderCursor(commands.stage(), commands.store().stageActive());
            break;
        case TrayMenuAction::togglePelkoMode:
            commands.applyProfile(commands.store().lowVisionProfile() ? ZoomProfile::studio : ZoomProfile::lowVision);
            break;
        case TrayMenuAction::openStudio:
            if (hooks_.showStudioWindow) hooks_.showStudioWindow();
            break;
        case TrayMenuAction::quit:
            // Whatever the stage is doing, it is put away (and every natively
            // resized window restored) before the process goes.
            commands.putEverythingBack();
            // The delegate's callback polls until native frames have settled, so the restoring
            // must already be under way.
            if (quit_) quit_();
            break;
    }
}

}  // namespace vistrel

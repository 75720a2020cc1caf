/*
 * Each action owns a copy of the hooks and calls ensureCommands only when it runs, so the stage
 * and its active state are those of the button press.
 */
#include "controls/ControlsActions.hpp"

#include "input/ControlHooks.hpp"
#include "model/VistrelStore.hpp"
#include "orchestration/StageCommands.hpp"

namespace vistrel::controls {

ControlsActions ControlsActions::fromHooks(const ControlHooks& hooks) {
    ControlsActions actions;
    // Without this test the action would look set yet call an empty hook.
    if (hooks.speakUnderCursor) {
        actions.speakUnderCursor = [hooks] {
            StageCommands& commands = hooks.ensureCommands();
            hooks.speakUnderCursor(commands.stage(), commands.store().stageActive());
        };
    }
    if (hooks.speakTargetWindow) {
        actions.readWindowAloud = [hooks] {
            StageCommands& commands = hooks.ensureCommands();
            hooks.speakTargetWindow(commands.stage(), commands.store().stageActive());
        };
    }
    return actions;
}

}  // namespace vistrel::controls

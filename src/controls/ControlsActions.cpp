#include "controls/ControlsActions.hpp"

#include "input/ControlHooks.hpp"
#include "model/VistrelStore.hpp"

namespace vistrel::controls {

ControlsActions ControlsActions::fromHooks(const ControlHooks& hooks) {
    ControlsActions actions;
    if (hooks.speakUnderCursor) {
        actions.speakUnderCursor = [hooks] {
            VistrelStore& store = hooks.ensureStore();
            hooks.speakUnderCursor(store.stageController(), store.stageActive());
        };
    }
    if (hooks.speakTargetWindow) {
        actions.readWindowAloud = [hooks] {
            VistrelStore& store = hooks.ensureStore();
            hooks.speakTargetWindow(store.stageController(), store.stageActive());
        };
    }
    return actions;
}

}  // namespace vistrel::controls

#pragma once

namespace vistrel {

struct ControlHooks;
class StageControl;
class LiveStageController;

// Points the speech members of the hooks (the speech hotkeys, the control
// socket's "speak" commands, the menu) at the shared reader. The stage they
// are given is read through its live controller; a stage that has none (a
// test's recording stage) counts as no stage at all.
void installScreenReadingHooks(ControlHooks& hooks);

// The live controller behind the store's stage, or null.
LiveStageController* liveStageControllerOf(StageControl& stage);

}  // namespace vistrel

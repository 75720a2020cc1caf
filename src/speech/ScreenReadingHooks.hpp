#pragma once

namespace vistrel {

struct ControlHooks;

// Points the speech members of the hooks (the speech hotkeys, the control
// socket's "speak" commands, the menu) at the shared reader, which captions
// and reads the frames of the stage it is given.
void installScreenReadingHooks(ControlHooks& hooks);

}  // namespace vistrel

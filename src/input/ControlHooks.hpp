#pragma once

#include <functional>

namespace vistrel {

class StageCommands;
class StageControl;

// What the hotkeys and the control socket act on. The commands are reached
// through an accessor so that their first use creates the application's
// core; the other members belong to parts the core does not hold (screen
// reading, the controls window) and are installed by the application. An
// empty member does nothing, which is also what the socket's window commands
// do while the application delegate is gone.
//
// Every member is called on the main thread.
struct ControlHooks {
    std::function<StageCommands&()> commands;  // empty: the shared core's
    std::function<void(StageControl& stage, bool stageActive)> speakUnderCursor;
    // Starts its work asynchronously and returns at once.
    std::function<void(StageControl& stage, bool stageActive)> speakTargetWindow;
    std::function<void()> showStudioWindow;
    // Hides the controls window when there is one; it is not closed or released.
    std::function<void()> closeStudioWindow;

    // The commands, created on first use.
    StageCommands& ensureCommands() const;
};

}  // namespace vistrel

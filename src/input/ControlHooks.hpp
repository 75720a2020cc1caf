#pragma once

#include <functional>

namespace vistrel {

class StageControl;
class VistrelStore;

// What the hotkeys and the control socket act on. The store is reached
// through an accessor so that its first use creates it; the other members
// belong to parts the core does not hold (screen reading, the controls
// window) and are installed by the application. An empty member does
// nothing, which is also what the socket's window commands do while the
// application delegate is gone.
//
// Every member is called on the main thread.
struct ControlHooks {
    std::function<VistrelStore&()> store;  // empty: VistrelStore::shared()
    std::function<void(StageControl& stageController, bool stageActive)> speakUnderCursor;
    // Starts its work asynchronously and returns at once.
    std::function<void(StageControl& stageController, bool stageActive)> speakTargetWindow;
    std::function<void()> showStudioWindow;
    // Hides the controls window when there is one; it is not closed or released.
    std::function<void()> closeStudioWindow;

    // The store, created on first use.
    VistrelStore& ensureStore() const;
};

}  // namespace vistrel

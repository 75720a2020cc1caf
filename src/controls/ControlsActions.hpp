#pragma once

#include <functional>

namespace vistrel {
struct ControlHooks;
}

namespace vistrel::controls {

// The controls window's ways into the screen reader. Either may be empty:
// its button then does nothing.
struct ControlsActions {
    std::function<void()> speakUnderCursor;
    std::function<void()> readWindowAloud;

    // The same reading the hot keys and the socket do, on the store the
    // hooks reach: what the application hands every controls window.
    static ControlsActions fromHooks(const ControlHooks& hooks);
};

}  // namespace vistrel::controls

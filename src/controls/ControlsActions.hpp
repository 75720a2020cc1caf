#pragma once

#include <functional>

namespace vistrel::controls {

// The controls window's ways into the screen reader, handed in by whoever
// builds the window (the application connects them to the shared reader with
// the store's stage). Either may be empty: its button then does nothing.
struct ControlsActions {
    std::function<void()> speakUnderCursor;
    std::function<void()> readWindowAloud;
};

}  // namespace vistrel::controls

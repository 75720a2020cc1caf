#pragma once

#include <functional>

#include "platform/TrackedTarget.hpp"

namespace vistrel {

// Where the keyboard goes in other applications: the widget that takes the
// focus, the text caret, the menu item selected. Only what happens in the
// active window is told.
//
// Threads: watch and stopWatching on the main thread; the handler runs on
// the source's own thread, never the main one, one call at a time.
class KeyboardFocusEvents {
public:
    using Handler = std::function<void(const TrackedTarget&)>;

    virtual ~KeyboardFocusEvents() = default;
    // Starts telling, replacing any earlier handler. Telling needs the
    // accessibility bus; without it nothing is told.
    virtual void watch(Handler handler) = 0;
    // Stops telling; no call of the old handler starts afterwards.
    virtual void stopWatching() = 0;
};

}  // namespace vistrel

#pragma once

#include <functional>

#include "platform/KeyboardEvent.hpp"

namespace vistrel {

// Observers of every key and modifier change on the desktop, whichever
// application has the focus (and including Vistrel's own windows). They never
// consume anything. Handlers run on the main thread, in event order, for the
// rest of the process.
class KeyEventMonitors {
public:
    using Handler = std::function<void(const KeyboardEvent&)>;

    virtual ~KeyEventMonitors() = default;

    // Modifier changes (type flagsChanged).
    virtual void observeFlagsChanged(Handler handler) = 0;
    // Key presses (type keyDown), auto-repeats included and marked.
    virtual void observeKeyDown(Handler handler) = 0;
};

}  // namespace vistrel

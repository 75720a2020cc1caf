#pragma once

#include <optional>

namespace vistrel {

// The desktop's accessibility bus switch. While it is off, most GTK and Qt
// applications build no accessible tree, so their labels cannot be read.
// Main thread only; each call is one short round trip on the session bus.
class AccessibilityBus {
public:
    virtual ~AccessibilityBus() = default;

    // Whether the bus is on; absent when there is no session bus or no
    // accessibility service on it.
    virtual std::optional<bool> isEnabled() const = 0;
    // Turns it on, as a screen reader does; whether the request was accepted.
    // Ask isEnabled() afterwards to know whether it took.
    virtual bool enable() = 0;
};

}  // namespace vistrel

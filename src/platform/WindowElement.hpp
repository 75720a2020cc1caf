#pragma once

#include <cstdint>

namespace vistrel {

// An accessibility handle to another application's top-level window: what the
// native engine moves, resizes and raises. Opaque to the core; the backend
// decides what the number means (on X11, the client window's id).
struct WindowElement {
    std::uint64_t handle = 0;

    friend bool operator==(const WindowElement&, const WindowElement&) = default;
};

}  // namespace vistrel

#pragma once

#include <cstdint>
#include <memory>

#include "platform/CaptureSurface.hpp"

namespace vistrel {

// One picture of a capture surface, as one frame shows it: the surface, which
// of its pictures (a later picture has a greater serial, so a drawer that
// binds the surface knows when to bind it again), and when the capture learnt
// of the change it shows (CLOCK_MONOTONIC nanoseconds; 0 when unknown).
struct CaptureSurfaceFrame {
    std::shared_ptr<CaptureSurface> surface;
    std::uint64_t serial = 0;
    std::int64_t changeTimeNs = 0;

    explicit operator bool() const { return surface != nullptr; }
};

}  // namespace vistrel

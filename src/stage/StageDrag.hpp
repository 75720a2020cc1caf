#pragma once

#include <cstdint>

#include "geometry/Point.hpp"

namespace vistrel {

// One step of a drag with the left button on the stage's content, as the
// stage tells its drag observer: where the application sees the pointer
// (top-left source points) and the process that receives the drag.
struct StageDrag {
    enum class Phase { pressed, moved, released };
    Phase phase = Phase::pressed;
    Point sourcePoint;
    std::int32_t pid = 0;

    friend bool operator==(const StageDrag&, const StageDrag&) = default;
};

}  // namespace vistrel

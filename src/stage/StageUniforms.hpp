#pragma once

#include <array>
#include <cstddef>
#include <type_traits>

namespace vistrel {

// The per-frame parameter block of the stage program: 64 bytes of 32-bit
// floats packed back to back. Its layout is also the std140 layout of the
// program's uniform block, so it is uploaded as it stands.
struct StageUniforms {
    // Visible source in normalised texture coordinates of the captured image (x, y, w, h; origin top-left).
    std::array<float, 4> uvRect{0.0f, 0.0f, 1.0f, 1.0f};
    // Destination in normalised coordinates of the screen (x, y, w, h; origin top-left).
    std::array<float, 4> dstRect{0.0f, 0.0f, 1.0f, 1.0f};
    // Source texture size in pixels; sizes the sharpening step.
    std::array<float, 2> texSize{1.0f, 1.0f};
    // x: screen points per source point; y: the filter's shader index.
    std::array<float, 2> scaleAndFilter{1.0f, 0.0f};
    // x: the scaling's shader index (0 smooth, 1 pixels, 2 edges). y, z and w
    // are zero: they keep the block a whole number of 16-byte rows, which is
    // what std140 sizes a block in.
    std::array<float, 4> scaling{0.0f, 0.0f, 0.0f, 0.0f};

    friend bool operator==(const StageUniforms&, const StageUniforms&) = default;
};

static_assert(std::is_standard_layout_v<StageUniforms>);
static_assert(std::is_trivially_copyable_v<StageUniforms>);
static_assert(sizeof(StageUniforms) == 64);
static_assert(offsetof(StageUniforms, uvRect) == 0);
static_assert(offsetof(StageUniforms, dstRect) == 16);
static_assert(offsetof(StageUniforms, texSize) == 32);
static_assert(offsetof(StageUniforms, scaleAndFilter) == 40);
static_assert(offsetof(StageUniforms, scaling) == 48);

}  // namespace vistrel

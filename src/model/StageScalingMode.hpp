#pragma once

#include <array>
#include <cstddef>

#include "model/ModeTable.hpp"

namespace vistrel {

// How the stage enlarges the captured pixels. The declaration order is also
// the cycling order and the stage program's numbering.
//  - smooth: bilinear with the unsharp mask above a scale of 1.35;
//  - pixels: nearest texel, every source pixel an exact block;
//  - edges: a data-dependent triangulation of each 2x2 cell with a steep
//    ramp, which keeps diagonal and curved strokes of UI art and text sharp.
enum class StageScalingMode { smooth, pixels, edges };

template <>
struct ModeTraits<StageScalingMode> {
    static constexpr bool hasLabel = true;
    static constexpr bool isIterable = true;
    static constexpr std::array<ModeRow<StageScalingMode>, 3> rows{{
        {StageScalingMode::smooth, "smooth", "Smooth (Sharpened)"},
        {StageScalingMode::pixels, "pixels", "Pixels (Exact Blocks)"},
        {StageScalingMode::edges, "edges", "Edges (Crisp Lines)"},
    }};
};

// The number the stage program receives for the scaling: 0.0 to 2.0.
constexpr float shaderIndex(StageScalingMode mode) {
    const auto& rows = ModeTraits<StageScalingMode>::rows;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].mode == mode) return static_cast<float>(i);
    }
    return 0.0f;
}

// The scaling after `current` in the cycle, wrapping from edges to smooth.
constexpr StageScalingMode nextScalingInCycle(StageScalingMode current) {
    const auto& rows = ModeTraits<StageScalingMode>::rows;
    std::size_t position = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].mode == current) position = i;
    }
    return rows[(position + 1) % rows.size()].mode;
}

}  // namespace vistrel

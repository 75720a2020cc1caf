/*
 * Ties each of the two screen fits to a key string and a display label at compile time; the array
 * size of 2 must grow with the enum.
 */
#pragma once

#include <array>

#include "model/ModeTable.hpp"

namespace vistrel {

// How a zoom fits the screen.
enum class ZoomFitMode { fitScreen, fitHorizontalWidth };

template <>
struct ModeTraits<ZoomFitMode> {
    static constexpr bool hasLabel = true;
    static constexpr bool isIterable = true;
    static constexpr std::array<ModeRow<ZoomFitMode>, 2> rows{{
        {ZoomFitMode::fitScreen, "fitScreen", "Full Screen"},
        {ZoomFitMode::fitHorizontalWidth, "fitHorizontalWidth", "Horizontal Width"},
    }};
};

}  // namespace vistrel

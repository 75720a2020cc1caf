/*
 * Ties each of the three pan modes to a key string and a display label at compile time; a new mode
 * needs both an enumerator and a row, with the array size raised.
 */
#pragma once

#include <array>

#include "model/ModeTable.hpp"

namespace vistrel {

// How the magnified viewport follows the user.
enum class ZoomPanMode { locked, edgePush, cursorFollow };

template <>
struct ModeTraits<ZoomPanMode> {
    static constexpr bool hasLabel = true;
    static constexpr bool isIterable = true;
    static constexpr std::array<ModeRow<ZoomPanMode>, 3> rows{{
        {ZoomPanMode::locked, "locked", "Locked (Space+Drag / Arrows)"},
        {ZoomPanMode::edgePush, "edgePush", "Edge-Push Pan"},
        {ZoomPanMode::cursorFollow, "cursorFollow", "Cursor Follow (Low-Vision)"},
    }};
};

}  // namespace vistrel

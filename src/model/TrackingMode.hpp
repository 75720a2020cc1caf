#pragma once

#include <array>

#include "model/ModeTable.hpp"

namespace vistrel {

// How the view moves to show the keyboard focus or the text caret.
enum class TrackingMode { push, centred, proportional };

template <>
struct ModeTraits<TrackingMode> {
    static constexpr bool hasLabel = true;
    static constexpr bool isIterable = true;
    static constexpr std::array<ModeRow<TrackingMode>, 3> rows{{
        {TrackingMode::push, "push", "Push (Smallest Move)"},
        {TrackingMode::centred, "centred", "Centred"},
        {TrackingMode::proportional, "proportional", "Proportional"},
    }};
};

}  // namespace vistrel

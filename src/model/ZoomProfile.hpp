#pragma once

#include <array>

#include "model/ModeTable.hpp"

namespace vistrel {

// Preset bundles of settings. Unlike the other modes, profiles are neither
// listed nor labelled: they are only applied by name.
enum class ZoomProfile { studio, lowVision };

template <>
struct ModeTraits<ZoomProfile> {
    static constexpr bool hasLabel = false;
    static constexpr bool isIterable = false;
    static constexpr std::array<ModeRow<ZoomProfile>, 2> rows{{
        {ZoomProfile::studio, "studio", ""},
        {ZoomProfile::lowVision, "low-vision", ""},
    }};
};

}  // namespace vistrel

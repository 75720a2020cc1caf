#pragma once

#include <array>

#include "model/ModeTable.hpp"

namespace vistrel {

// The contrast filter the stage program applies. The declaration order is
// also the cycling order and the shader's numbering.
enum class VisionFilterMode { normal, smartInvert, yellowOnBlack, amberNight, grayscale };

template <>
struct ModeTraits<VisionFilterMode> {
    static constexpr bool hasLabel = true;
    static constexpr bool isIterable = true;
    static constexpr std::array<ModeRow<VisionFilterMode>, 5> rows{{
        {VisionFilterMode::normal, "normal", "Normal Crisp"},
        {VisionFilterMode::smartInvert, "smartInvert", "Smart Invert (Glare-Shield)"},
        {VisionFilterMode::yellowOnBlack, "yellowOnBlack", "Yellow on Black (Clinical)"},
        {VisionFilterMode::amberNight, "amberNight", "Amber Night Contrast"},
        {VisionFilterMode::grayscale, "grayscale", "High-Contrast Grayscale"},
    }};
};

// The number the stage program receives for the filter: 0.0 to 4.0.
constexpr float shaderIndex(VisionFilterMode mode) { return static_cast<float>(rowIndex(mode)); }

// The filter after `current` in the cycle, wrapping from grayscale to normal.
constexpr VisionFilterMode nextFilterInCycle(VisionFilterMode current) { return nextInTable(current); }

}  // namespace vistrel

#pragma once

#include <array>
#include <string_view>

#include "model/ModeTable.hpp"

namespace vistrel {

// Which engine performs a window zoom.
enum class ZoomEngineMode { smartHybrid, opticalStage, nativeFrame };

template <>
struct ModeTraits<ZoomEngineMode> {
    static constexpr bool hasLabel = true;
    static constexpr bool isIterable = true;
    static constexpr std::array<ModeRow<ZoomEngineMode>, 3> rows{{
        {ZoomEngineMode::smartHybrid, "smartHybrid", "Smart Hybrid"},
        {ZoomEngineMode::opticalStage, "opticalStage", "Optical Stage"},
        {ZoomEngineMode::nativeFrame, "nativeFrame", "Native 0ms Frame"},
    }};
};

// The sentence shown under the engine picker.
constexpr std::string_view summary(ZoomEngineMode mode) {
    switch (mode) {
        case ZoomEngineMode::smartHybrid:
            return "Zero-copy Metal GPU zoom for DAW plugins & zoom >1x; 0ms native resize for "
                   "standard windows.";
        case ZoomEngineMode::opticalStage:
            return "Always uses zero-copy Metal GPU stage so knobs, devices, and fonts scale "
                   "crisply at 60fps.";
        case ZoomEngineMode::nativeFrame:
            return "Instant 0ms Accessibility resize only (for resizable app windows).";
    }
    return {};
}

}  // namespace vistrel

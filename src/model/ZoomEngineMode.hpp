/*
 * Gives the three zoom engines their key strings and display labels in a compile-time table, and a
 * one-sentence explanation of each through a switch. Neither holds state. A new engine needs an
 * enumerator, a table row with the array size raised, and a case in the switch.
 */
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
        {ZoomEngineMode::nativeFrame, "nativeFrame", "Native Window Resize"},
    }};
};

// The sentence shown under the engine picker.
constexpr std::string_view summary(ZoomEngineMode mode) {
    switch (mode) {
        case ZoomEngineMode::smartHybrid:
            return "OpenGL GPU zoom for DAW plugins & zoom >1x; native window-manager resize for "
                   "standard windows.";
        case ZoomEngineMode::opticalStage:
            return "Always uses the OpenGL GPU stage (or the vectorised CPU stage without a GPU) so "
                   "knobs, devices, and fonts scale crisply at 60fps.";
        case ZoomEngineMode::nativeFrame:
            return "Native resize through the window manager only (for resizable app windows).";
    }
    // Reached only by a value outside the enumerators, such as a cast integer, which gets an empty
    // view.
    return {};
}

}  // namespace vistrel

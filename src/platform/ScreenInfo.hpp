#pragma once

#include <cstdint>
#include <optional>

#include "geometry/Rect.hpp"

namespace vistrel {

// One screen as the desktop reports it. Frames are bottom-left rectangles
// (origin bottom-left of the primary screen, y up).
struct ScreenInfo {
    Rect frame;
    Rect visibleFrame;  // the frame minus panels and docks
    // The screen's display number; absent when the platform did not report one,
    // in which case callers use the main display's identifier.
    std::optional<std::uint32_t> displayNumber;
    double backingScale = 1.0;  // pixels per point

    friend bool operator==(const ScreenInfo&, const ScreenInfo&) = default;
};

}  // namespace vistrel

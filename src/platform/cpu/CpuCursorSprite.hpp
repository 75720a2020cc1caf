#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "geometry/Point.hpp"

namespace vistrel {

// A cursor the CPU canvas draws above everything else: while the stage is
// up the system cursor is hidden and this one shows where the pointer is on
// the magnified picture.
struct CpuCursorSprite {
    // The hotspot in the canvas's pixels, origin top-left, y down; nothing
    // while no cursor is drawn.
    std::optional<Point> position;
    int width = 0;
    int height = 0;
    int hotspotX = 0;
    int hotspotY = 0;
    // Premultiplied ARGB words, rows top to bottom; shared, never written.
    std::shared_ptr<const std::vector<std::uint32_t>> argb;

    bool isVisible() const {
        return position && argb && width > 0 && height > 0 &&
               argb->size() >= static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    }
    friend bool operator==(const CpuCursorSprite&, const CpuCursorSprite&) = default;
};

}  // namespace vistrel

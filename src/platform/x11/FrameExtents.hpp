#pragma once

#include <cstdint>
#include <vector>

namespace vistrel::x11 {

// Margins around a client window, in pixels: the manager's decoration
// (_NET_FRAME_EXTENTS) or a client-side shadow (_GTK_FRAME_EXTENTS).
struct FrameExtents {
    double left = 0.0;
    double right = 0.0;
    double top = 0.0;
    double bottom = 0.0;

    // Both properties list left, right, top, bottom; anything shorter is no extents.
    static FrameExtents fromWords(const std::vector<std::uint32_t>& words) {
        if (words.size() < 4) return {};
        return {static_cast<double>(words[0]), static_cast<double>(words[1]), static_cast<double>(words[2]),
                static_cast<double>(words[3])};
    }
    friend bool operator==(const FrameExtents&, const FrameExtents&) = default;
};

}  // namespace vistrel::x11

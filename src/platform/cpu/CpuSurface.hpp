#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/PixelBuffer.hpp"

namespace vistrel {

// Pixels the CPU drawer writes: 8-bit BGRA rows, top to bottom, in memory
// the surface borrows (a picture of the canvas's own, or the shared memory
// a presenter shows without a copy).
struct CpuSurface {
    std::uint8_t* bytes = nullptr;
    int width = 0;
    int height = 0;
    int bytesPerRow = 0;

    // The buffer's pixels; an empty surface when its bytes do not cover its size.
    static CpuSurface of(PixelBuffer& buffer) {
        if (buffer.isEmpty() || buffer.bytesPerRow < buffer.width * 4) return {};
        const auto needed = static_cast<std::size_t>(buffer.bytesPerRow) * static_cast<std::size_t>(buffer.height - 1) +
                            static_cast<std::size_t>(buffer.width) * 4;
        if (buffer.bgra.size() < needed) return {};
        return {buffer.bgra.data(), buffer.width, buffer.height, buffer.bytesPerRow};
    }

    bool isEmpty() const { return bytes == nullptr || width <= 0 || height <= 0; }
    std::uint8_t* row(int y) const { return bytes + static_cast<std::size_t>(y) * static_cast<std::size_t>(bytesPerRow); }
};

}  // namespace vistrel

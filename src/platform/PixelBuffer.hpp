#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vistrel {

// A box of a frame's pixels, x right and y down from its top-left corner.
struct FrameBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool isEmpty() const { return width <= 0 || height <= 0; }
    friend bool operator==(const FrameBox&, const FrameBox&) = default;
};

// One captured frame or still image: 8-bit BGRA, rows top to bottom.
// Frames travel between the capture, main and render threads as
// shared_ptr<const PixelBuffer>, so once published a buffer is never written.
struct PixelBuffer {
    int width = 0;
    int height = 0;
    int bytesPerRow = 0;  // at least width * 4
    std::vector<std::uint8_t> bgra;
    // CLOCK_MONOTONIC nanoseconds at which the capture learnt of the first
    // change this frame shows; 0 when unknown (still images, synthetic
    // pictures). Present statistics measure latency from it.
    std::int64_t changeTimeNs = 0;
    // The frame's number in its capture stream, counting from 1, and the
    // box outside which it equals the stream's frame `sequence - 1`. A
    // drawer that showed that frame need only redraw what the box reaches.
    // Sequence 0 (still images, synthetic pictures) means the box says
    // nothing.
    std::uint64_t sequence = 0;
    FrameBox changedBox;

    static PixelBuffer make(int width, int height) {
        PixelBuffer b;
        b.width = width;
        b.height = height;
        b.bytesPerRow = width * 4;
        b.bgra.assign(static_cast<std::size_t>(b.bytesPerRow) * static_cast<std::size_t>(height), 0);
        return b;
    }
    const std::uint8_t* row(int y) const { return bgra.data() + static_cast<std::size_t>(y) * bytesPerRow; }
    std::uint8_t* row(int y) { return bgra.data() + static_cast<std::size_t>(y) * bytesPerRow; }
    bool isEmpty() const { return width <= 0 || height <= 0; }
};

using SharedPixelBuffer = std::shared_ptr<const PixelBuffer>;

}  // namespace vistrel

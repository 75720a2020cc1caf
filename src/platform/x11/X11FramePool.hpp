#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/PixelBuffer.hpp"

namespace vistrel::x11 {

// Frame buffers that come back when their last reader lets go of them, so
// that a new frame is written into an old one instead of a fresh allocation
// (a 1080p frame is 8 MB). Each returned buffer remembers which frame it
// holds; the capture brings it up to date by reading back only what changed
// since. Shared by the capture thread and whichever thread drops the last
// reference; the mutex is held only to move a buffer in or out.
class X11FramePool : public std::enable_shared_from_this<X11FramePool> {
public:
    struct Entry {
        std::unique_ptr<PixelBuffer> buffer;
        std::uint64_t serial = 0;  // the frame it holds; 0 = unknown content
    };

    explicit X11FramePool(std::size_t capacity) : capacity_(capacity) {}

    // A returned buffer, or nothing when none is free.
    std::optional<Entry> take();
    // Publishes the buffer as an immutable frame; it returns here with
    // `serial` when the last reference goes.
    SharedPixelBuffer publish(std::unique_ptr<PixelBuffer> buffer, std::uint64_t serial);

private:
    void giveBack(PixelBuffer* buffer, std::uint64_t serial);

    const std::size_t capacity_ = 0;
    std::mutex mutex_;
    std::vector<Entry> free_;
};

}  // namespace vistrel::x11

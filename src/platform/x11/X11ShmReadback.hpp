#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include <xcb/xcb.h>

#include "platform/PixelBuffer.hpp"
#include "x11/PixelBox.hpp"
#include "x11/X11FramePool.hpp"
#include "x11/XShmSegment.hpp"
#include "platform/Result.hpp"

namespace vistrel::x11 {

class XConnection;

// Turns a server-side picture that is kept current (the capture canvas) into
// BGRA frames, reading back only the changed box through MIT-SHM. Each frame
// is a whole picture: a reused buffer is brought up to date with the boxes
// that changed since the frame it last held. Capture thread only.
class X11ShmReadback {
public:
    // The reason instead when shared memory cannot be used.
    static Result<std::unique_ptr<X11ShmReadback>> create(const XConnection& connection, int width, int height);

    // A new frame whose `changed` box (frame pixels) was read from the
    // drawable, a 24- or 32-bit ZPixmap of the frame's size. Null when the
    // server refused the read (the drawable vanished). The frame carries
    // `changeTimeNs` (see PixelBuffer).
    SharedPixelBuffer read(xcb_drawable_t drawable, const PixelBox& changed, std::int64_t changeTimeNs);

    int width() const { return width_; }
    int height() const { return height_; }

private:
    X11ShmReadback(const XConnection& connection, std::unique_ptr<XShmSegment> segment, int width, int height);
    PixelBox staleBoxOf(std::uint64_t bufferSerial, const PixelBox& changed) const;
    bool copyBox(xcb_drawable_t drawable, const PixelBox& box, PixelBuffer& into);

    // How many past change boxes are remembered; an older buffer is refreshed whole.
    static constexpr std::size_t kHistory = 8;

    const XConnection& connection_;
    std::unique_ptr<XShmSegment> segment_;
    int width_ = 0;
    int height_ = 0;
    std::shared_ptr<X11FramePool> pool_ = std::make_shared<X11FramePool>(3);
    std::uint64_t serial_ = 0;
    std::deque<std::pair<std::uint64_t, PixelBox>> history_;
};

}  // namespace vistrel::x11

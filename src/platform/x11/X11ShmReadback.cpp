/*
 * Each read takes a pooled buffer or makes one, works out which part of it is out of date, and has
 * the server write that part into the shared segment. The rows are then copied into the buffer,
 * which is stamped with the next serial and published through the pool. That serial goes back to
 * the pool with the buffer and also labels the change box in the history, which is how a later
 * read knows what a reused buffer has missed.
 */
#include "x11/X11ShmReadback.hpp"

#include <cstring>

#include "x11/XConnection.hpp"
#include "x11/XReply.hpp"

namespace vistrel::x11 {

Result<std::unique_ptr<X11ShmReadback>> X11ShmReadback::create(const XConnection& connection, int width,
                                                               int height) {
    if (width <= 0 || height <= 0) {
        return Failure{"the frame size is empty"};
    }
    // Widened before multiplying, so the product is not computed in int. The segment holds a whole
    // frame, 1920 x 1080 x 4 = 8294400 bytes for instance, so any box clipped to the frame fits at
    // offset 0.
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    auto segment = XShmSegment::create(connection, bytes);
    if (!segment) return segment.error();
    return std::unique_ptr<X11ShmReadback>(
        new X11ShmReadback(connection, std::move(segment).value(), width, height));
}

X11ShmReadback::X11ShmReadback(const XConnection& connection, std::unique_ptr<XShmSegment> segment, int width,
                               int height)
    : connection_(connection), segment_(std::move(segment)), width_(width), height_(height) {}

PixelBox X11ShmReadback::staleBoxOf(std::uint64_t bufferSerial, const PixelBox& changed) const {
    // Serials rise by one per frame, so a buffer at serial 5 needs boxes 6 onwards. With 6 at the
    // front of the history the union is complete; with 7 at the front, box 6 is lost and only a
    // whole refresh is right.
    const PixelBox whole{0, 0, width_, height_};
    // A buffer of unknown content, or older than what the history remembers, is refreshed whole.
    if (bufferSerial == 0 || history_.empty() || bufferSerial + 1 < history_.front().first) return whole;
    // The current change is not in the history yet, so the union starts from it.
    PixelBox stale = changed;
    for (const auto& [serial, box] : history_) {
        if (serial > bufferSerial) stale = stale.united(box);
    }
    return stale.intersected(whole);
}

SharedPixelBuffer X11ShmReadback::read(xcb_drawable_t drawable, const PixelBox& changed, std::int64_t changeTimeNs) {
    const PixelBox box = changed.intersected({0, 0, width_, height_});
    std::unique_ptr<PixelBuffer> buffer;
    std::uint64_t bufferSerial = 0;
    if (auto entry = pool_->take()) {
        buffer = std::move(entry->buffer);
        bufferSerial = entry->serial;
    } else {
        buffer = std::make_unique<PixelBuffer>(PixelBuffer::make(width_, height_));
    }
    const PixelBox stale = staleBoxOf(bufferSerial, box);
    // An empty box needs no request: the buffer already matches the drawable.
    if (!stale.isEmpty() && !copyBox(drawable, stale, *buffer)) return nullptr;

    buffer->changeTimeNs = changeTimeNs;
    ++serial_;
    buffer->sequence = serial_;
    buffer->changedBox = {box.x, box.y, box.width, box.height};
    // The history gets this frame's own change, not the larger stale box, which only describes
    // what this one buffer lacked.
    history_.emplace_back(serial_, box);
    while (history_.size() > kHistory) history_.pop_front();
    return pool_->publish(std::move(buffer), serial_);
}

bool X11ShmReadback::copyBox(xcb_drawable_t drawable, const PixelBox& box, PixelBuffer& into) {
    xcb_connection_t* c = connection_.get();
    auto reply = fetchReply(c, xcb_shm_get_image_reply,
                            xcb_shm_get_image(c, drawable, static_cast<std::int16_t>(box.x),
                                              static_cast<std::int16_t>(box.y), static_cast<std::uint16_t>(box.width),
                                              static_cast<std::uint16_t>(box.height), ~0u,
                                              XCB_IMAGE_FORMAT_Z_PIXMAP, segment_->id(), 0));
    const std::size_t rowBytes = static_cast<std::size_t>(box.width) * 4;
    if (!reply || reply->size < rowBytes * static_cast<std::size_t>(box.height)) return false;
    // The server packs the rows tightly. Depth-24 pixels leave the top byte
    // undefined; frames are opaque, so it is set while the row is copied
    // (a loop the compiler vectorises: about the cost of memcpy).
    const auto* source = reinterpret_cast<const std::uint32_t*>(segment_->data());
    // For a box at x 10, y 20 and width 3, row 1 reads words 3 to 5 of the segment and writes
    // pixels 10 to 12 of buffer row 21.
    for (int row = 0; row < box.height; ++row) {
        auto* target = reinterpret_cast<std::uint32_t*>(into.row(box.y + row)) + box.x;
        const std::uint32_t* from = source + static_cast<std::size_t>(row) * static_cast<std::size_t>(box.width);
        for (int i = 0; i < box.width; ++i) target[i] = from[i] | 0xFF000000u;
    }
    return true;
}

}  // namespace vistrel::x11

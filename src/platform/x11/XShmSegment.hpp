#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <xcb/shm.h>
#include <xcb/xcb.h>

namespace vistrel::x11 {

class XConnection;

// A System V shared-memory segment attached both here and in the X server,
// so that the server writes images straight into our memory (MIT-SHM).
// Move-only through its unique_ptr; detached on both sides when it goes.
class XShmSegment {
public:
    // Absent, with the reason in `error`, when the server has no MIT-SHM or
    // cannot attach the segment (a remote display, for instance).
    static std::unique_ptr<XShmSegment> create(const XConnection& connection, std::size_t size, std::string& error);
    ~XShmSegment();
    XShmSegment(const XShmSegment&) = delete;
    XShmSegment& operator=(const XShmSegment&) = delete;

    xcb_shm_seg_t id() const { return segment_; }
    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    XShmSegment(xcb_connection_t* connection, xcb_shm_seg_t segment, std::uint8_t* data, std::size_t size)
        : connection_(connection), segment_(segment), data_(data), size_(size) {}

    xcb_connection_t* connection_ = nullptr;
    xcb_shm_seg_t segment_ = 0;
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace vistrel::x11

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <xcb/shm.h>
#include <xcb/xcb.h>

namespace vistrel::x11 {

// A System V shared-memory segment attached both here and in the X server.
// Move-only owner: the server's attachment and the local mapping go with it.
// The segment is marked for removal as soon as the server has attached it,
// so the kernel frees it even if this process dies.
class X11ShmSegment {
public:
    // Absent when the segment cannot be made or the server refuses it.
    static std::unique_ptr<X11ShmSegment> create(xcb_connection_t* connection, std::size_t bytes);

    ~X11ShmSegment();
    X11ShmSegment(const X11ShmSegment&) = delete;
    X11ShmSegment& operator=(const X11ShmSegment&) = delete;

    std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    xcb_shm_seg_t id() const { return id_; }

private:
    X11ShmSegment(xcb_connection_t* connection, std::uint8_t* data, std::size_t size, xcb_shm_seg_t id)
        : connection_(connection), data_(data), size_(size), id_(id) {}

    xcb_connection_t* connection_ = nullptr;
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    xcb_shm_seg_t id_ = 0;
};

}  // namespace vistrel::x11

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include "platform/Result.hpp"

namespace vistrel::x11 {

class XConnection;

// Memory shared with the X server (MIT-SHM), so that images cross between
// us and the server without passing through the socket: the server writes
// captured pixels into it, or reads the stage's picture out of it.
//
// Where the server speaks MIT-SHM 1.2 the memory is an anonymous memory file
// whose descriptor is handed to the server; it is mapped and unmapped like
// any other mapping, vanishes with its last user, and needs no System V
// segment. Older servers get a System V segment, marked for removal as soon
// as the server has attached it, so the kernel frees it even if we die.
//
// Move-only through its unique_ptr; detached on both sides when it goes.
class XShmSegment {
public:
    // The reason instead when the server has no MIT-SHM or cannot attach the
    // memory (a remote display, for instance).
    static Result<std::unique_ptr<XShmSegment>> create(const XConnection& connection, std::size_t size);
    ~XShmSegment();
    XShmSegment(const XShmSegment&) = delete;
    XShmSegment& operator=(const XShmSegment&) = delete;

    xcb_shm_seg_t id() const { return segment_; }
    std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    enum class Backing { memoryFile, systemV };

    XShmSegment(xcb_connection_t* connection, xcb_shm_seg_t segment, std::uint8_t* data, std::size_t size,
                Backing backing)
        : connection_(connection), segment_(segment), data_(data), size_(size), backing_(backing) {}

    static Result<std::unique_ptr<XShmSegment>> createFromMemoryFile(const XConnection& connection,
                                                                    std::size_t size);
    static Result<std::unique_ptr<XShmSegment>> createSystemV(const XConnection& connection, std::size_t size);

    xcb_connection_t* connection_ = nullptr;
    xcb_shm_seg_t segment_ = 0;
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    Backing backing_ = Backing::systemV;
};

}  // namespace vistrel::x11

#pragma once

#include <cstdlib>
#include <memory>

#include <xcb/xcb.h>

namespace vistrel::x11 {

// XCB hands out malloc'ed replies and errors; they are owned by these.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

template <typename T>
using XReply = std::unique_ptr<T, FreeDeleter>;

using XError = XReply<xcb_generic_error_t>;

// Waits for the reply of one request. A failed request yields an empty
// pointer; its error is read and freed here, so nothing leaks on any path.
template <typename Reply, typename Cookie>
XReply<Reply> fetchReply(xcb_connection_t* c,
                         Reply* (*replyFn)(xcb_connection_t*, Cookie, xcb_generic_error_t**),
                         Cookie cookie) {
    xcb_generic_error_t* error = nullptr;
    XReply<Reply> reply(replyFn(c, cookie, &error));
    std::free(error);
    return reply;
}

}  // namespace vistrel::x11

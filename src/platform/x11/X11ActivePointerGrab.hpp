#pragma once

#include <memory>

#include <xcb/xcb.h>

namespace vistrel::x11 {

class XConnection;

// An active grab of the pointer on the root window: while it lives, button
// presses and releases go to its connection and to no window. It fails when
// another client already holds the pointer (an open menu, say). Move-only;
// released with the owner, or by the server when the connection dies.
class X11ActivePointerGrab {
public:
    // Absent when the server refused the grab.
    static std::unique_ptr<X11ActivePointerGrab> take(const XConnection& connection);
    ~X11ActivePointerGrab();
    X11ActivePointerGrab(const X11ActivePointerGrab&) = delete;
    X11ActivePointerGrab& operator=(const X11ActivePointerGrab&) = delete;

private:
    explicit X11ActivePointerGrab(xcb_connection_t* connection) : connection_(connection) {}

    xcb_connection_t* connection_ = nullptr;
};

}  // namespace vistrel::x11

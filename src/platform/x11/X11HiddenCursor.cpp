/*
 * Each hide request is matched by one show request, and a non-null connection_ marks the object
 * that still owes it.
 */
#include "x11/X11HiddenCursor.hpp"

#include <utility>

#include <xcb/xfixes.h>

#include "x11/XConnection.hpp"

namespace vistrel::x11 {

X11HiddenCursor::X11HiddenCursor(const XConnection& connection)
    : connection_(connection.get()), root_(connection.root()) {
    xcb_xfixes_hide_cursor(connection_, root_);
    // xcb buffers requests, so without a flush the hide could wait unsent.
    xcb_flush(connection_);
}

X11HiddenCursor::~X11HiddenCursor() { show(); }

X11HiddenCursor::X11HiddenCursor(X11HiddenCursor&& other) noexcept
    : connection_(std::exchange(other.connection_, nullptr)), root_(other.root_) {}

X11HiddenCursor& X11HiddenCursor::operator=(X11HiddenCursor&& other) noexcept {
    if (this != &other) {
        // Settles this object's own hide first; overwriting connection_ would lose it.
        show();
        connection_ = std::exchange(other.connection_, nullptr);
        root_ = other.root_;
    }
    return *this;
}

void X11HiddenCursor::show() {
    if (!connection_) return;
    xcb_xfixes_show_cursor(connection_, root_);
    xcb_flush(connection_);
    // Null keeps the destructor from sending a second show.
    connection_ = nullptr;
}

}  // namespace vistrel::x11

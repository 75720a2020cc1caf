#pragma once

#include <xcb/xcb.h>

namespace vistrel::x11 {

class XConnection;

// Hides the system cursor on the whole screen for as long as it lives. The
// hide count belongs to the connection, so the cursor comes back even when
// the process dies. Move-only.
class X11HiddenCursor {
public:
    explicit X11HiddenCursor(const XConnection& connection);
    ~X11HiddenCursor();
    X11HiddenCursor(X11HiddenCursor&& other) noexcept;
    X11HiddenCursor& operator=(X11HiddenCursor&& other) noexcept;
    X11HiddenCursor(const X11HiddenCursor&) = delete;
    X11HiddenCursor& operator=(const X11HiddenCursor&) = delete;

private:
    void show();

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
};

}  // namespace vistrel::x11

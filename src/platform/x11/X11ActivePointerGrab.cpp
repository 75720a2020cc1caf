/*
 * Grabs the pointer and gives it back on destruction. An object is built only after the server has
 * confirmed the grab, so the destructor never runs for a refused one. It uses the raw connection,
 * which must outlive the object.
 */
#include "x11/X11ActivePointerGrab.hpp"

#include "x11/XConnection.hpp"
#include "x11/XReply.hpp"

namespace vistrel::x11 {

std::unique_ptr<X11ActivePointerGrab> X11ActivePointerGrab::take(const XConnection& connection) {
    xcb_connection_t* c = connection.get();
    const std::uint16_t mask = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE;
    auto reply = fetchReply(c, xcb_grab_pointer_reply,
                            xcb_grab_pointer(c, 0, connection.root(), mask, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                                             XCB_WINDOW_NONE, XCB_CURSOR_NONE, XCB_CURRENT_TIME));
    if (!reply || reply->status != XCB_GRAB_STATUS_SUCCESS) return nullptr;
    return std::unique_ptr<X11ActivePointerGrab>(new X11ActivePointerGrab(c));
}

X11ActivePointerGrab::~X11ActivePointerGrab() {
    xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
    // Without the flush the ungrab could stay in xcb's output buffer.
    xcb_flush(connection_);
}

}  // namespace vistrel::x11

#pragma once

#include <utility>

#include <xcb/composite.h>
#include <xcb/xcb.h>

namespace vistrel::x11 {

// One Automatic Composite redirection of a top-level window by this client:
// the server keeps drawing the window on screen, and its contents stay
// readable from a pixmap even where other windows cover it. Redirection is
// counted per client, so this never disturbs a compositing manager's own
// (Manual) redirection; it ends when the owner goes or the connection closes.
// Move-only.
class XCompositeRedirect {
public:
    XCompositeRedirect() = default;
    XCompositeRedirect(xcb_connection_t* connection, xcb_window_t window) : connection_(connection), window_(window) {
        xcb_composite_redirect_window(connection_, window_, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    }
    ~XCompositeRedirect() { reset(); }
    XCompositeRedirect(XCompositeRedirect&& other) noexcept
        : connection_(std::exchange(other.connection_, nullptr)), window_(std::exchange(other.window_, 0)) {}
    XCompositeRedirect& operator=(XCompositeRedirect&& other) noexcept {
        if (this != &other) {
            reset();
            connection_ = std::exchange(other.connection_, nullptr);
            window_ = std::exchange(other.window_, 0);
        }
        return *this;
    }
    XCompositeRedirect(const XCompositeRedirect&) = delete;
    XCompositeRedirect& operator=(const XCompositeRedirect&) = delete;

    explicit operator bool() const { return window_ != 0; }
    void reset() {
        // Unchecked: a destroyed window has already dropped every redirection.
        if (connection_ && window_ != 0)
            xcb_composite_unredirect_window(connection_, window_, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        window_ = 0;
    }

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = 0;
};

}  // namespace vistrel::x11

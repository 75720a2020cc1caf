#pragma once

#include <optional>

#include <xcb/xcb.h>

#include "x11/PixelBox.hpp"
#include "x11/XCompositeRedirect.hpp"
#include "x11/XOwnedId.hpp"

namespace vistrel::x11 {

// One child of root as the capture knows it: where it is, whether it may be
// shown, and, while it meets the capture rectangle, the resources that make
// its contents readable (redirection, damage, named pixmap, picture).
struct X11CapturedWindow {
    xcb_window_t window = XCB_WINDOW_NONE;
    PixelBox outer;        // root pixels, border included
    int borderWidth = 0;
    xcb_visualid_t visual = 0;
    bool viewable = false;
    bool inputOutput = false;
    // Unknown until the window's marks were read; re-read when they change.
    std::optional<bool> excluded;
    // Read with the marks: the client window inside, and the client window
    // this one is a dialog of, if any.
    xcb_window_t client = XCB_WINDOW_NONE;
    std::optional<xcb_window_t> transientFor;

    // Held only while the window is part of the captured picture.
    XCompositeRedirect redirect;
    XDamage damage;
    XPixmap pixmap;
    XPicture picture;
    PixelBox pixmapSize;   // the outer size the pixmap was named at
    bool blends = false;   // an ARGB window is drawn over what lies below
    PixelBox damaged;      // root pixels changed since the last frame

    bool isAttached() const { return static_cast<bool>(redirect); }
    void detach() {
        picture.reset();
        pixmap.reset();
        damage.reset();
        redirect.reset();
        damaged = {};
    }
};

}  // namespace vistrel::x11

#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include <xcb/xcb.h>

#include "platform/StageWindowLevel.hpp"

namespace vistrel::x11 {

// The stacking order of Vistrel's override-redirect windows, for the whole
// process. X11 has no window levels, so each shown window is registered with
// its level and every show restacks all of them, lowest level first, on top
// of everything else: canvas < corner pill < box overlay < toast. Within one
// level the window shown last is on top.
//
// Any toolkit may use it: a window made elsewhere (the toast) registers its
// X id with show() and leaves with hide(); the restack is done through the
// connection passed in, which need not own the windows. Thread-safe; the
// restack requests are made while the registry's lock is held, so two
// restacks never interleave.
class X11WindowStack {
public:
    static X11WindowStack& shared();

    // Registers (or re-registers) the window at its level and raises all
    // registered windows in level order. The caller maps the window.
    void show(xcb_connection_t* connection, xcb_window_t window, StageWindowLevel level);
    // Forgets the window; unknown windows are ignored.
    void hide(xcb_window_t window);
    // Raises all registered windows in level order again, as after a foreign
    // window was mapped above them.
    void restack(xcb_connection_t* connection);

    bool contains(xcb_window_t window) const;
    // Registered windows, bottom to top.
    std::vector<xcb_window_t> windowsBottomToTop() const;

private:
    struct Entry {
        xcb_window_t window = XCB_WINDOW_NONE;
        StageWindowLevel level = StageWindowLevel::canvas;
        std::uint64_t shownOrder = 0;
    };
    void restackLocked(xcb_connection_t* connection);

    mutable std::mutex mutex_;
    std::vector<Entry> entries_;  // kept sorted bottom to top
    std::uint64_t nextOrder_ = 0;
};

}  // namespace vistrel::x11

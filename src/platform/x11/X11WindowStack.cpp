#include "x11/X11WindowStack.hpp"

#include <algorithm>

namespace vistrel::x11 {

X11WindowStack& X11WindowStack::shared() {
    static X11WindowStack stack;
    return stack;
}

void X11WindowStack::show(xcb_connection_t* connection, xcb_window_t window, StageWindowLevel level) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const Entry& e) { return e.window == window; });
    entries_.push_back({window, level, ++nextOrder_});
    std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
        if (a.level != b.level) return static_cast<int>(a.level) < static_cast<int>(b.level);
        return a.shownOrder < b.shownOrder;
    });
    restackLocked(connection);
}

void X11WindowStack::hide(xcb_window_t window) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const Entry& e) { return e.window == window; });
}

void X11WindowStack::restack(xcb_connection_t* connection) {
    std::lock_guard lock(mutex_);
    restackLocked(connection);
}

void X11WindowStack::restackLocked(xcb_connection_t* connection) {
    // Raising each window to the top, bottom one first, leaves them in order
    // above every other window. A window destroyed behind our back yields a
    // BadWindow; it is discarded rather than left queued on a connection that
    // may never read its events, and the rest are still raised.
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    for (const auto& entry : entries_) {
        const auto cookie =
            xcb_configure_window_checked(connection, entry.window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        xcb_discard_reply(connection, cookie.sequence);
    }
    xcb_flush(connection);
}

bool X11WindowStack::contains(xcb_window_t window) const {
    std::lock_guard lock(mutex_);
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.window == window; });
}

std::vector<xcb_window_t> X11WindowStack::windowsBottomToTop() const {
    std::lock_guard lock(mutex_);
    std::vector<xcb_window_t> out;
    for (const auto& e : entries_) out.push_back(e.window);
    return out;
}

}  // namespace vistrel::x11

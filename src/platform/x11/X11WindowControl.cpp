/*
 * Questions about other clients' windows are answered from the window list and from fresh reads on
 * the main connection. Moves go to a serial queue with its own connection, and their outcome comes
 * back through the main queue. Raising is left to the window manager if one runs and is done with
 * direct X requests otherwise. A window that is gone reads as an empty result instead of old
 * geometry.
 */
#include "x11/X11WindowControl.hpp"

#include "platform/MainQueue.hpp"
#include "x11/Ewmh.hpp"
#include "x11/X11FramePlacer.hpp"
#include "x11/X11WindowFacts.hpp"
#include "x11/X11WindowList.hpp"
#include "x11/XConnection.hpp"

namespace vistrel::x11 {

namespace {

// _NET_ACTIVE_WINDOW and _NET_RESTACK_WINDOW from a pager: the manager treats
// it as the user's request.
constexpr std::uint32_t kSourcePagerOnly = 2;

}  // namespace

// Keeps the list's front-to-back order, which focusedWindowOfApplication relies on when it takes
// the first entry.
std::vector<WindowElement> X11WindowControl::windowsOfApplication(std::int32_t pid) const {
    std::vector<WindowElement> out;
    for (const auto& f : list_.visibleFrontToBack()) {
        if (f.pid == pid) out.push_back(WindowElement{f.window});
    }
    return out;
}

// The active window counts only if it is among this application's visible windows; if another
// application is active, the fallback below decides.
std::optional<WindowElement> X11WindowControl::focusedWindowOfApplication(std::int32_t pid) const {
    const auto windows = windowsOfApplication(pid);
    if (auto active = Ewmh::activeWindow(connection_)) {
        for (const auto& w : windows) {
            if (w.handle == *active) return w;
        }
    }
    // An application that is not in front still has a window it would focus:
    // its front-most one.
    if (windows.empty()) return std::nullopt;
    return windows.front();
}

std::optional<Rect> X11WindowControl::frameOf(xcb_window_t window) const {
    auto facts = X11WindowReader::read(connection_, window);
    if (!facts) return std::nullopt;
    return facts->outerFrame();
}

std::optional<Point> X11WindowControl::position(WindowElement window) const {
    auto frame = frameOf(static_cast<xcb_window_t>(window.handle));
    if (!frame) return std::nullopt;
    return frame->origin;
}

std::optional<Size> X11WindowControl::size(WindowElement window) const {
    auto frame = frameOf(static_cast<xcb_window_t>(window.handle));
    if (!frame) return std::nullopt;
    return frame->size;
}

// Only equal minimum and maximum hints make a size fixed, so a window that gives no hints counts
// as resizable.
std::optional<bool> X11WindowControl::isSizeSettable(WindowElement window) const {
    auto facts = X11WindowReader::read(connection_, static_cast<xcb_window_t>(window.handle));
    if (!facts) return std::nullopt;
    return !facts->hasFixedSize();
}

void X11WindowControl::setFrame(WindowElement window, Rect globalFrame, FrameCompletion completion) {
    // The lambda is mutable so that the completion can be moved on to the main queue; in a const
    // lambda the move would silently become a copy.
    frameWrites_.async([this, window, globalFrame, completion = std::move(completion)]() mutable {
        const bool accepted = placeOnWriterThread(static_cast<xcb_window_t>(window.handle), globalFrame);
        queue_.async([completion = std::move(completion), accepted] {
            if (completion) completion(accepted);
        });
    });
}

bool X11WindowControl::placeOnWriterThread(xcb_window_t window, const Rect& frame) {
    // Its own connection: the main one belongs to the main thread, and the
    // waits for the window to settle read events that only this one asks for.
    if (!writerConnection_ || writerConnection_->hasError()) writerConnection_ = XConnection::open(displayName_);
    // The pointer stays null after a failed open, so this write reports false and the next one
    // tries again.
    if (!writerConnection_) return false;
    return X11FramePlacer(*writerConnection_).place(window, frame);
}

bool X11WindowControl::raise(WindowElement element) {
    const auto window = static_cast<xcb_window_t>(element.handle);
    const XConnection& c = connection_;
    // The messages below bring no answer, so this read is what tells a vanished window from a live
    // one. A true result means the raise was asked for, not that it has happened.
    auto facts = X11WindowReader::read(c, window);
    if (!facts) return false;
    if (Ewmh::windowManagerRunning(c)) {
        Ewmh::sendRootMessage(c, window, c.atom("_NET_ACTIVE_WINDOW"), kSourcePagerOnly, XCB_CURRENT_TIME, 0);
        // Whether activation also changes the stacking order is up to the manager, so the restack
        // is requested separately where the manager announces support for it.
        if (Ewmh::supports(c, c.atom("_NET_RESTACK_WINDOW")))
            Ewmh::sendRootMessage(c, window, c.atom("_NET_RESTACK_WINDOW"), kSourcePagerOnly, XCB_WINDOW_NONE,
                                  XCB_STACK_MODE_ABOVE);
        return true;
    }
    // With no manager to carry out the request, stacking and focus are set directly. If the window
    // later goes away, focus reverts to the pointer root.
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c.get(), window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_set_input_focus(c.get(), XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    // xcb buffers requests and no reply is awaited here, so without the flush both could sit
    // unsent.
    c.flush();
    return true;
}

}  // namespace vistrel::x11

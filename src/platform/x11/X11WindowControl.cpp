#include "x11/X11WindowControl.hpp"

#include <chrono>
#include <cmath>

#include <poll.h>

#include "x11/Ewmh.hpp"
#include "x11/X11WindowFacts.hpp"
#include "x11/X11WindowList.hpp"
#include "x11/XConnection.hpp"
#include "x11/XReply.hpp"

namespace vistrel::x11 {

namespace {

using Clock = std::chrono::steady_clock;

// Waits for the window manager and the client to act on a geometry request.
constexpr auto kSettleLimit = std::chrono::milliseconds(700);
constexpr auto kQuietPeriod = std::chrono::milliseconds(100);
// A client that moves itself late, after its frame reached the place asked
// for, is put back this many times at most.
constexpr int kPositionRepeats = 2;

// _NET_MOVERESIZE_WINDOW flags: static gravity (the client's own corner is
// the reference), which fields are given, and a pager as the source so the
// manager treats it as the user's request.
constexpr std::uint32_t kStaticGravity = 10;
constexpr std::uint32_t kHasX = 1u << 8, kHasY = 1u << 9, kHasWidth = 1u << 10, kHasHeight = 1u << 11;
constexpr std::uint32_t kSourcePager = 2u << 12;
constexpr std::uint32_t kSourcePagerOnly = 2;

bool near(double a, double b) { return std::abs(a - b) < 0.5; }

}  // namespace

std::vector<WindowElement> X11WindowControl::windowsOfApplication(std::int32_t pid) const {
    std::vector<WindowElement> out;
    for (const auto& f : list_.visibleFrontToBack()) {
        if (f.pid == pid) out.push_back(WindowElement{f.window});
    }
    return out;
}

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

std::optional<bool> X11WindowControl::isSizeSettable(WindowElement window) const {
    auto facts = X11WindowReader::read(connection_, static_cast<xcb_window_t>(window.handle));
    if (!facts) return std::nullopt;
    return !facts->hasFixedSize();
}

bool X11WindowControl::setPosition(WindowElement window, Point quartzOrigin) {
    return requestFrame(static_cast<xcb_window_t>(window.handle), quartzOrigin, std::nullopt);
}

bool X11WindowControl::setSize(WindowElement window, Size size) {
    if (size.width < 1 || size.height < 1) return false;
    return requestFrame(static_cast<xcb_window_t>(window.handle), std::nullopt, size);
}

bool X11WindowControl::requestFrame(xcb_window_t window, std::optional<Point> origin, std::optional<Size> size) {
    auto facts = X11WindowReader::read(connection_, window);
    if (!facts) return false;
    const Rect current = facts->outerFrame();
    const Rect wanted{origin.value_or(current.origin), size.value_or(current.size)};
    const Rect client = facts->clientRectForFrame(wanted);
    if (client.width() < 1 || client.height() < 1) return false;

    // Watch the window's geometry on this connection while the request is handled.
    xcb_connection_t* c = connection_.get();
    const std::uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    if (connection_.check(xcb_change_window_attributes_checked(c, window, XCB_CW_EVENT_MASK, &structure)) != 0)
        return false;
    sendGeometry(*facts, client, origin.has_value(), size.has_value());
    waitUntilSettled(window, origin, size);
    const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &none);
    connection_.flush();
    return true;
}

void X11WindowControl::sendGeometry(const X11WindowFacts& facts, const Rect& client, bool move, bool resize) {
    const auto x = static_cast<std::int32_t>(std::lround(client.minX() - facts.borderWidth));
    const auto y = static_cast<std::int32_t>(std::lround(client.minY() - facts.borderWidth));
    const auto w = static_cast<std::uint32_t>(std::lround(client.width()));
    const auto h = static_cast<std::uint32_t>(std::lround(client.height()));
    const XConnection& conn = connection_;
    const xcb_atom_t moveResize = conn.atom("_NET_MOVERESIZE_WINDOW");
    if (Ewmh::windowManagerRunning(conn) && Ewmh::supports(conn, moveResize)) {
        std::uint32_t flags = kStaticGravity | kSourcePager;
        if (move) flags |= kHasX | kHasY;
        if (resize) flags |= kHasWidth | kHasHeight;
        Ewmh::sendRootMessage(conn, facts.window, moveResize, flags, static_cast<std::uint32_t>(x),
                              static_cast<std::uint32_t>(y), w, h);
        return;
    }
    // No manager (or one without the hint): configure the window itself; a
    // manager that does not speak EWMH still sees this as a configure request.
    std::uint16_t mask = 0;
    std::uint32_t values[4];
    int n = 0;
    if (move) {
        mask |= XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y;
        values[n++] = static_cast<std::uint32_t>(x);
        values[n++] = static_cast<std::uint32_t>(y);
    }
    if (resize) {
        mask |= XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT;
        values[n++] = w;
        values[n++] = h;
    }
    xcb_configure_window(conn.get(), facts.window, mask, values);
    conn.flush();
}

void X11WindowControl::waitUntilSettled(xcb_window_t window, std::optional<Point> origin, std::optional<Size> size) {
    xcb_connection_t* c = connection_.get();
    const auto deadline = Clock::now() + kSettleLimit;
    auto lastChange = Clock::now();
    bool wasPlaced = false;
    int repeats = 0;
    for (;;) {
        bool changed = false;
        while (XReply<xcb_generic_event_t> event{xcb_poll_for_event(c)}) changed = true;
        const auto now = Clock::now();
        if (changed) {
            lastChange = now;
            auto frame = frameOf(window);
            if (!frame) return;
            const bool placed = origin && near(frame->minX(), origin->x) && near(frame->minY(), origin->y);
            // The frame got where it was asked to be and then left: the
            // application moved itself. Ask again, as the final position write
            // of a frame change does for a move made while applying the size.
            if (wasPlaced && !placed && repeats < kPositionRepeats) {
                if (auto facts = X11WindowReader::read(connection_, window)) {
                    ++repeats;
                    sendGeometry(*facts, facts->clientRectForFrame(Rect{*origin, frame->size}), true, false);
                }
            }
            wasPlaced = placed;
        }
        if (now >= deadline) return;
        if (now - lastChange >= kQuietPeriod) {
            auto frame = frameOf(window);
            if (!frame) return;
            const bool placed = !origin || (near(frame->minX(), origin->x) && near(frame->minY(), origin->y));
            const bool sized = !size || (near(frame->width(), size->width) && near(frame->height(), size->height));
            if (placed && sized) return;
        }
        const auto wakeAt = std::min(deadline, std::max(now, lastChange + kQuietPeriod));
        const auto waitMs = std::chrono::duration_cast<std::chrono::milliseconds>(wakeAt - now).count();
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&fd, 1, static_cast<int>(std::max<long long>(waitMs, 1)));
    }
}

bool X11WindowControl::raise(WindowElement element) {
    const auto window = static_cast<xcb_window_t>(element.handle);
    const XConnection& c = connection_;
    auto facts = X11WindowReader::read(c, window);
    if (!facts) return false;
    if (Ewmh::windowManagerRunning(c)) {
        Ewmh::sendRootMessage(c, window, c.atom("_NET_ACTIVE_WINDOW"), kSourcePagerOnly, XCB_CURRENT_TIME, 0);
        if (Ewmh::supports(c, c.atom("_NET_RESTACK_WINDOW")))
            Ewmh::sendRootMessage(c, window, c.atom("_NET_RESTACK_WINDOW"), kSourcePagerOnly, XCB_WINDOW_NONE,
                                  XCB_STACK_MODE_ABOVE);
        return true;
    }
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c.get(), window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_set_input_focus(c.get(), XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    c.flush();
    return true;
}

}  // namespace vistrel::x11

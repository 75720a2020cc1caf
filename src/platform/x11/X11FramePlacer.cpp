#include "x11/X11FramePlacer.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include <poll.h>

#include "x11/Ewmh.hpp"
#include "x11/X11WindowFacts.hpp"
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
// _NET_WM_STATE: remove a state, asked for by a pager.
constexpr std::uint32_t kStateRemove = 0;
constexpr std::uint32_t kSourcePagerOnly = 2;

bool near(double a, double b) { return std::abs(a - b) < 0.5; }

}  // namespace

bool X11FramePlacer::place(xcb_window_t window, const Rect& frame) {
    if (frame.width() < 1 || frame.height() < 1) return false;
    leaveFullScreen(window);
    const bool moved = requestFrame(window, frame.origin, std::nullopt);
    const bool sized = requestFrame(window, std::nullopt, frame.size);
    const bool movedBack = requestFrame(window, frame.origin, std::nullopt);
    return moved || sized || movedBack;
}

void X11FramePlacer::leaveFullScreen(xcb_window_t window) {
    // A manager keeps a full-screen window where it is, whatever is asked.
    // Some make a window full-screen by themselves once it covers the whole
    // monitor without decorations, which the native zoom itself can bring
    // about; putting such a window back starts with taking it out of that.
    const XConnection& c = connection_;
    const xcb_atom_t fullScreen = c.atom("_NET_WM_STATE_FULLSCREEN");
    const auto isFullScreen = [&] {
        auto facts = X11WindowReader::read(c, window);
        return facts && std::find(facts->states.begin(), facts->states.end(), fullScreen) != facts->states.end();
    };
    if (!isFullScreen()) return;
    Ewmh::sendRootMessage(c, window, c.atom("_NET_WM_STATE"), kStateRemove, fullScreen, 0, kSourcePagerOnly);
    const auto deadline = Clock::now() + kSettleLimit;
    while (isFullScreen() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

std::optional<Rect> X11FramePlacer::frameOf(xcb_window_t window) const {
    auto facts = X11WindowReader::read(connection_, window);
    if (!facts) return std::nullopt;
    return facts->outerFrame();
}

bool X11FramePlacer::requestFrame(xcb_window_t window, std::optional<Point> origin, std::optional<Size> size) {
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

void X11FramePlacer::sendGeometry(const X11WindowFacts& facts, const Rect& client, bool move, bool resize) {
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

void X11FramePlacer::waitUntilSettled(xcb_window_t window, std::optional<Point> origin, std::optional<Size> size) {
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

}  // namespace vistrel::x11

/*
 * Builds the on-screen window list in two passes: visibleFrontToBack gathers facts about the
 * windows and filters them, then onScreenWindows turns the survivors into list entries. layerOf
 * serves both passes, first as a filter and then as the layer value, so its empty result is what
 * keeps desktop windows out. Nothing is kept between calls except the atoms cached in the
 * connection.
 */
#include "x11/X11WindowList.hpp"

#include <algorithm>

#include "x11/Ewmh.hpp"
#include "x11/ProcessName.hpp"
#include "x11/XConnection.hpp"

namespace vistrel::x11 {

namespace {

// The desktop number EWMH uses for a window shown on every desktop.
constexpr std::uint32_t kAllDesktops = 0xFFFFFFFF;
constexpr int kPopUpLayer = 101;

// XCB_ATOM_NONE never matches: XConnection::atom returns it when a lookup fails, and that must not
// pass for a state the window has.
bool contains(const std::vector<xcb_atom_t>& list, xcb_atom_t atom) {
    return atom != XCB_ATOM_NONE && std::find(list.begin(), list.end(), atom) != list.end();
}

}  // namespace

std::optional<int> X11WindowList::layerOf(const X11WindowFacts& f) const {
    const XConnection& c = connection_;
    // The type list is in the client's order of preference: the first type
    // this table knows decides.
    for (xcb_atom_t type : f.types) {
        if (type == c.atom("_NET_WM_WINDOW_TYPE_DESKTOP")) return std::nullopt;
        if (type == c.atom("_NET_WM_WINDOW_TYPE_DOCK")) return 20;
        if (type == c.atom("_NET_WM_WINDOW_TYPE_NOTIFICATION")) return 23;
        if (type == c.atom("_NET_WM_WINDOW_TYPE_UTILITY")) return 3;
        // Leaves the loop, not the function, so a keep-above normal window still gets 3 below. A
        // keep-above dock has already returned 20.
        if (type == c.atom("_NET_WM_WINDOW_TYPE_NORMAL") || type == c.atom("_NET_WM_WINDOW_TYPE_DIALOG")) break;
    }
    if (contains(f.states, c.atom("_NET_WM_STATE_ABOVE"))) return 3;
    // Override-redirect windows are menus, tooltips and other pop-ups that
    // bypass the manager; they sit above every ordinary window.
    if (f.overrideRedirect && f.types.empty()) return kPopUpLayer;
    return 0;
}

std::optional<std::string> X11WindowList::ownerNameOf(const X11WindowFacts& f) {
    if (f.className) return f.className;
    if (f.pid && !isClientStandIn(*f.pid)) return processName(*f.pid);
    return std::nullopt;
}

bool X11WindowList::isOnCurrentDesktop(const X11WindowFacts& f, std::optional<std::uint32_t> current) const {
    // An unknown desktop on either side counts as the current one, so the window is listed rather
    // than lost. Without a window manager this passes every window.
    if (!f.desktop || !current) return true;
    return *f.desktop == *current || *f.desktop == kAllDesktops;
}

std::vector<X11WindowFacts> X11WindowList::visibleFrontToBack() const {
    const XConnection& c = connection_;
    const bool managed = Ewmh::windowManagerRunning(c);
    std::vector<xcb_window_t> stacking =
        managed ? Ewmh::clientsBottomToTop(c) : Ewmh::rootChildrenBottomToTop(c);
    std::reverse(stacking.begin(), stacking.end());
    const auto current = managed ? Ewmh::currentDesktop(c) : std::nullopt;
    const xcb_atom_t hidden = c.atom("_NET_WM_STATE_HIDDEN");

    std::vector<X11WindowFacts> out;
    // The results are a temporary owned by this loop, so the facts that pass can be moved out.
    for (auto& facts : X11WindowReader::read(c, stacking)) {
        if (!facts || !facts->viewable) continue;
        if (contains(facts->states, hidden)) continue;
        if (!isOnCurrentDesktop(*facts, current)) continue;
        if (!layerOf(*facts)) continue;
        out.push_back(std::move(*facts));
    }
    return out;
}

std::vector<WindowListEntry> X11WindowList::onScreenWindows() const {
    std::vector<WindowListEntry> entries;
    for (const auto& f : visibleFrontToBack()) {
        WindowListEntry e;
        e.ownerPID = f.pid;
        e.windowNumber = f.window;
        e.layer = layerOf(f);
        e.bounds = f.outerFrame();
        e.ownerName = ownerNameOf(f);
        e.windowName = f.title;
        // A window without _NET_WM_WINDOW_OPACITY is opaque on X11.
        e.alpha = f.opacity.value_or(1.0);
        entries.push_back(std::move(e));
    }
    return entries;
}

}  // namespace vistrel::x11

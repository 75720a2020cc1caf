/*
 * Answers questions about managed windows from root-window properties and the server's window
 * tree, and sends requests back as client messages. Nothing is cached, so each answer costs round
 * trips and two calls in a row may see different states. Client listing combines both sources:
 * properties say which windows are managed, the tree says how they are stacked.
 */
#include "x11/Ewmh.hpp"

#include <algorithm>
#include <unordered_map>

#include "x11/XConnection.hpp"
#include "x11/XProperties.hpp"

namespace vistrel::x11::Ewmh {

bool windowManagerRunning(const XConnection& c) {
    const xcb_atom_t check = c.atom("_NET_SUPPORTING_WM_CHECK");
    auto onRoot = XProperties::firstWord(XProperties::read(c, c.root(), check, XCB_ATOM_WINDOW).get());
    if (!onRoot || *onRoot == XCB_WINDOW_NONE) return false;
    // The check window must name itself in the same property; a leftover id whose window is gone
    // or reused fails this.
    auto onChild = XProperties::firstWord(XProperties::read(c, *onRoot, check, XCB_ATOM_WINDOW).get());
    return onChild && *onChild == *onRoot;
}

std::optional<std::string> windowManagerName(const XConnection& c) {
    if (!windowManagerRunning(c)) return std::nullopt;
    const xcb_atom_t check = c.atom("_NET_SUPPORTING_WM_CHECK");
    auto onRoot = XProperties::firstWord(XProperties::read(c, c.root(), check, XCB_ATOM_WINDOW).get());
    // Read again after the check above, since the manager may have quit in between.
    if (!onRoot) return std::nullopt;
    return XProperties::bytes(XProperties::read(c, *onRoot, c.atom("_NET_WM_NAME"), c.atom("UTF8_STRING"), 256).get());
}

bool supports(const XConnection& c, xcb_atom_t hint) {
    auto list = XProperties::words(
        XProperties::read(c, c.root(), c.atom("_NET_SUPPORTED"), XCB_ATOM_ATOM, 65536).get());
    return std::find(list.begin(), list.end(), hint) != list.end();
}

std::vector<xcb_window_t> clientsBottomToTop(const XConnection& c) {
    auto listed = XProperties::read(c, c.root(), c.atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 65536);
    if (!listed) listed = XProperties::read(c, c.root(), c.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 65536);
    auto words = XProperties::words(listed.get());
    // The lists say which windows are managed, but not always in what order:
    // xfwm4 keeps no stacking list, and fluxbox leaves its own in the order
    // the windows were mapped after one is raised. The server's stacking of
    // the top-levels (frames) that hold them is always right.
    return inStackingOrder(c, {words.begin(), words.end()});
}

// Ranks each client by its top-level's index among the root's children. With root children 10, 20,
// 30 and clients A inside 30 and B inside 10, the ranks are 2 and 0, so the result is B, A.
std::vector<xcb_window_t> inStackingOrder(const XConnection& c, const std::vector<xcb_window_t>& clients) {
    const auto topLevels = rootChildrenBottomToTop(c);
    std::unordered_map<xcb_window_t, std::size_t> place;
    for (std::size_t i = 0; i < topLevels.size(); ++i) place.emplace(topLevels[i], i);
    std::vector<std::pair<std::size_t, xcb_window_t>> ranked;
    for (xcb_window_t client : clients) {
        const auto topLevel = topLevelAncestor(c, client);
        if (!topLevel) continue;  // gone since the list was read
        const auto found = place.find(*topLevel);
        // The top-level was not among the root's children when they were read, so it has no rank.
        if (found == place.end()) continue;
        ranked.emplace_back(found->second, client);
    }
    // Stable, so clients sharing one top-level keep their order from the input list.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<xcb_window_t> ordered;
    for (const auto& entry : ranked) ordered.push_back(entry.second);
    return ordered;
}

std::vector<xcb_window_t> rootChildrenBottomToTop(const XConnection& c) {
    auto tree = fetchReply(c.get(), xcb_query_tree_reply, xcb_query_tree(c.get(), c.root()));
    if (!tree) return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    // The ids lie inside the reply's memory, so they are copied out before it goes.
    return {children, children + xcb_query_tree_children_length(tree.get())};
}

std::optional<xcb_window_t> activeWindow(const XConnection& c) {
    auto w = XProperties::firstWord(
        XProperties::read(c, c.root(), c.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW).get());
    // A manager may set the property to None when no window is active; callers see that as absent.
    if (!w || *w == XCB_WINDOW_NONE) return std::nullopt;
    return *w;
}

std::optional<std::uint32_t> currentDesktop(const XConnection& c) {
    return XProperties::firstWord(
        XProperties::read(c, c.root(), c.atom("_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL).get());
}

std::optional<Rect> workArea(const XConnection& c) {
    auto areas = XProperties::words(
        XProperties::read(c, c.root(), c.atom("_NET_WORKAREA"), XCB_ATOM_CARDINAL, 4096).get());
    // The property holds four words per desktop: x, y, width, height. Desktop 2 needs at least 12
    // words and starts at index 8. An unknown current desktop counts as 0.
    const std::size_t desktop = currentDesktop(c).value_or(0);
    if (areas.size() < (desktop + 1) * 4) return std::nullopt;
    const std::uint32_t* a = &areas[desktop * 4];
    // The origin goes through a signed type because it can be negative: 0xFFFFFFFF becomes -1.
    return Rect{static_cast<double>(static_cast<std::int32_t>(a[0])),
                static_cast<double>(static_cast<std::int32_t>(a[1])), static_cast<double>(a[2]),
                static_cast<double>(a[3])};
}

std::optional<xcb_window_t> topLevelAncestor(const XConnection& c, xcb_window_t window) {
    xcb_window_t current = window;
    // Managers nest frames a few levels deep at most; the bound guards against a
    // window destroyed half-way up the walk.
    for (int depth = 0; depth < 16; ++depth) {
        auto tree = fetchReply(c.get(), xcb_query_tree_reply, xcb_query_tree(c.get(), current));
        if (!tree) return std::nullopt;
        // For a client in a frame on the root, the first pass moves up to the frame, and the
        // second sees the root as parent and returns the frame. Only the root itself has no
        // parent, so passing it in returns it.
        if (tree->parent == c.root() || tree->parent == XCB_WINDOW_NONE) return current;
        current = tree->parent;
    }
    return std::nullopt;
}

void sendRootMessage(const XConnection& c, xcb_window_t window, xcb_atom_t type, std::uint32_t d0,
                     std::uint32_t d1, std::uint32_t d2, std::uint32_t d3, std::uint32_t d4) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    event.data.data32[0] = d0;
    event.data.data32[1] = d1;
    event.data.data32[2] = d2;
    event.data.data32[3] = d3;
    event.data.data32[4] = d4;
    // The event goes to the root while event.window names the window concerned. The two masks
    // deliver it to clients that selected substructure events there, as a window manager does.
    xcb_send_event(c.get(), 0, c.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    // XCB buffers requests and no reply is awaited here, so without the flush the message could
    // sit unsent.
    c.flush();
}

}  // namespace vistrel::x11::Ewmh

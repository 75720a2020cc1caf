/*
 * Gathers ownership and capture marks for many top-level windows at once by walking their window
 * trees breadth first. Each pass sends the requests for a whole level before it reads the first
 * reply, so the wait grows with the depth and not with the number of windows. Replies are merged
 * into the result entry of the top-level they descend from, and the children found form the next
 * level. Shallower windows are merged first, which is what lets the first answer win.
 */
#include "x11/X11TopLevelMarks.hpp"

#include <algorithm>

#include "x11/VistrelWindowMarks.hpp"
#include "x11/XConnection.hpp"
#include "x11/XProperties.hpp"
#include "x11/XReply.hpp"

namespace vistrel::x11 {

namespace {

// A frame holds the client and a handful of decoration windows; more than
// this many children means an application's own widget tree, not a frame.
constexpr std::size_t kMaxChildrenPerWindow = 64;
// Depths 0, 1 and 2: the top-level, its children and its grandchildren.
constexpr int kLevels = 3;

// The requests under way for one window; owner is the index of its top-level in the result, and
// tree holds a real cookie only when hasTree is set.
struct Pending {
    std::size_t owner = 0;
    xcb_window_t window = XCB_WINDOW_NONE;
    xcb_get_property_cookie_t noCapture{};
    xcb_get_property_cookie_t pid{};
    xcb_get_property_cookie_t wmClass{};
    xcb_get_property_cookie_t type{};
    xcb_get_property_cookie_t transientFor{};
    xcb_query_tree_cookie_t tree{};
    bool hasTree = false;
};

}  // namespace

std::vector<X11TopLevelMarks> X11TopLevelMarks::read(const XConnection& connection,
                                                     const std::vector<xcb_window_t>& topLevels) {
    xcb_connection_t* c = connection.get();
    const xcb_atom_t noCaptureAtom = connection.atom(kNoCaptureAtomName);
    const xcb_atom_t pidAtom = connection.atom("_NET_WM_PID");
    const xcb_atom_t typeAtom = connection.atom("_NET_WM_WINDOW_TYPE");
    const xcb_atom_t desktopAtom = connection.atom("_NET_WM_WINDOW_TYPE_DESKTOP");

    std::vector<X11TopLevelMarks> marks(topLevels.size());
    std::vector<std::pair<std::size_t, xcb_window_t>> level;
    for (std::size_t i = 0; i < topLevels.size(); ++i) level.emplace_back(i, topLevels[i]);

    for (int depth = 0; depth < kLevels && !level.empty(); ++depth) {
        std::vector<Pending> pending;
        pending.reserve(level.size());
        for (const auto& [owner, window] : level) {
            Pending p;
            p.owner = owner;
            p.window = window;
            // Length 0: only whether the property exists matters, whatever its type or value.
            p.noCapture = XProperties::request(connection, window, noCaptureAtom, XCB_ATOM_ANY, 0);
            p.pid = XProperties::request(connection, window, pidAtom, XCB_ATOM_CARDINAL, 1);
            p.wmClass = XProperties::request(connection, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 64);
            p.type = XProperties::request(connection, window, typeAtom, XCB_ATOM_ATOM, 16);
            p.transientFor = XProperties::request(connection, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 1);
            // With three levels the children are asked for at depths 0 and 1; at depth 2 the sum
            // is 3, so the walk ends there.
            p.hasTree = depth + 1 < kLevels;
            if (p.hasTree) p.tree = xcb_query_tree(c, window);
            pending.push_back(p);
        }
        level.clear();
        for (auto& p : pending) {
            X11TopLevelMarks& m = marks[p.owner];
            m.examined.push_back(p.window);
            if (XProperties::fetch(connection, p.noCapture)) m.noCapture = true;
            // The reply is fetched even when a pid is already known, because an uncollected reply
            // would stay queued in the connection.
            if (auto pid = XProperties::firstWord(XProperties::fetch(connection, p.pid).get()); pid && !m.pid)
                m.pid = static_cast<std::int32_t>(*pid);
            // Instance and client are set together, so client is the window whose class was taken.
            // If a frame has no class but its child does, the child becomes the client, and a
            // grandchild's class no longer changes it.
            if (auto [instance, klass] = XProperties::wmClass(XProperties::fetch(connection, p.wmClass).get());
                instance && !m.instance) {
                m.instance = instance;
                m.client = p.window;
            }
            // A value of none counts as no answer, so a later window can still supply one.
            if (auto owner = XProperties::firstWord(XProperties::fetch(connection, p.transientFor).get());
                owner && *owner != XCB_WINDOW_NONE && !m.transientFor)
                m.transientFor = static_cast<xcb_window_t>(*owner);
            const auto types = XProperties::words(XProperties::fetch(connection, p.type).get());
            if (std::find(types.begin(), types.end(), desktopAtom) != types.end()) m.desktop = true;
            if (!p.hasTree) continue;
            auto tree = fetchReply(c, xcb_query_tree_reply, p.tree);
            if (!tree) continue;
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            const auto count = static_cast<std::size_t>(xcb_query_tree_children_length(tree.get()));
            // 64 children are still followed, 65 are not; the window's own marks have been merged
            // by now and stay.
            if (count > kMaxChildrenPerWindow) continue;
            for (std::size_t i = 0; i < count; ++i) level.emplace_back(p.owner, children[i]);
        }
    }
    return marks;
}

}  // namespace vistrel::x11

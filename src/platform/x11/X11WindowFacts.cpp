/*
 * Raw X replies about client windows become plain facts here, and rectangles are converted between
 * the client's inner area and the frame the user sees. A read has two halves: send issues the
 * requests for a window and keeps the cookies, and collect redeems them. Many windows can
 * therefore be in flight before the first wait. Reading a list ends with a further batch that asks
 * the server for owners still missing.
 */
#include "x11/X11WindowFacts.hpp"

#include <xcb/res.h>

#include "x11/XConnection.hpp"
#include "x11/XProperties.hpp"
#include "x11/XReply.hpp"

namespace vistrel::x11 {

// Border and decoration grow the rectangle and the client's shadow shrinks it. For a client at
// 100,200 of 800 by 600 with border 1, decoration 4 left, 4 right, 24 top and 4 bottom, and no
// shadow, the frame is at 95,175 and measures 810 by 630.
Rect X11WindowFacts::outerFrame() const {
    const FrameExtents& d = decoration;
    const FrameExtents& s = clientShadow;
    const double b = borderWidth;
    return Rect{client.minX() - b - d.left + s.left, client.minY() - b - d.top + s.top,
                client.width() + 2 * b + d.left + d.right - s.left - s.right,
                client.height() + 2 * b + d.top + d.bottom - s.top - s.bottom};
}

// The exact inverse of outerFrame: with the same margins, 95,175 and 810 by 630 give back 100,200
// and 800 by 600. Any term changed in one must change in the other. Nothing is clamped, so a frame
// 6 wide with those margins yields a width of -4.
Rect X11WindowFacts::clientRectForFrame(const Rect& frame) const {
    const FrameExtents& d = decoration;
    const FrameExtents& s = clientShadow;
    const double b = borderWidth;
    return Rect{frame.minX() + b + d.left - s.left, frame.minY() + b + d.top - s.top,
                frame.width() - 2 * b - d.left - d.right + s.left + s.right,
                frame.height() - 2 * b - d.top - d.bottom + s.top + s.bottom};
}

// Both hints must be present and agree in width and height; 400 by 300 against 400 by 600 still
// leaves the height free.
bool X11WindowFacts::hasFixedSize() const { return minSize && maxSize && *minSize == *maxSize; }

namespace X11WindowReader {

namespace {

// ICCCM WM_SIZE_HINTS: flags first, then x, y, w, h, min w/h, max w/h, ...
constexpr std::uint32_t kPMinSize = 1u << 4;
constexpr std::uint32_t kPMaxSize = 1u << 5;

// Cookies are valid only on the connection that issued them, so send and collect must be given the
// same one.
struct Pending {
    xcb_get_window_attributes_cookie_t attributes{};
    xcb_get_geometry_cookie_t geometry{};
    xcb_translate_coordinates_cookie_t origin{};
    xcb_get_property_cookie_t pid{}, wmClass{}, netName{}, wmName{}, type{}, state{}, opacity{}, desktop{},
        frameExtents{}, gtkExtents{}, normalHints{};
};

Pending send(const XConnection& c, xcb_window_t w) {
    namespace P = XProperties;
    Pending p;
    p.attributes = xcb_get_window_attributes(c.get(), w);
    p.geometry = xcb_get_geometry(c.get(), w);
    // The geometry reply gives a position relative to the parent, which is the manager's frame
    // under a reparenting manager. Translating the window's own 0,0 gives the root position,
    // already inside the border.
    p.origin = xcb_translate_coordinates(c.get(), w, c.root(), 0, 0);
    p.pid = P::request(c, w, c.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 1);
    p.wmClass = P::request(c, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 1024);
    p.netName = P::request(c, w, c.atom("_NET_WM_NAME"), c.atom("UTF8_STRING"), 1024);
    // Any type is accepted because older clients store this name in different encodings; it serves
    // only as the fallback title.
    p.wmName = P::request(c, w, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 1024);
    p.type = P::request(c, w, c.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 64);
    p.state = P::request(c, w, c.atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 64);
    p.opacity = P::request(c, w, c.atom("_NET_WM_WINDOW_OPACITY"), XCB_ATOM_CARDINAL, 1);
    p.desktop = P::request(c, w, c.atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 1);
    p.frameExtents = P::request(c, w, c.atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 4);
    p.gtkExtents = P::request(c, w, c.atom("_GTK_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 4);
    p.normalHints = P::request(c, w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 18);
    return p;
}

std::optional<X11WindowFacts> collect(const XConnection& c, xcb_window_t w, const Pending& p) {
    namespace P = XProperties;
    // Read every reply, even when an early one failed, so none is left queued.
    auto attributes = fetchReply(c.get(), xcb_get_window_attributes_reply, p.attributes);
    auto geometry = fetchReply(c.get(), xcb_get_geometry_reply, p.geometry);
    auto origin = fetchReply(c.get(), xcb_translate_coordinates_reply, p.origin);
    auto pid = P::fetch(c, p.pid);
    auto wmClass = P::fetch(c, p.wmClass);
    auto netName = P::fetch(c, p.netName);
    auto wmName = P::fetch(c, p.wmName);
    auto type = P::fetch(c, p.type);
    auto state = P::fetch(c, p.state);
    auto opacity = P::fetch(c, p.opacity);
    auto desktop = P::fetch(c, p.desktop);
    auto frameExtents = P::fetch(c, p.frameExtents);
    auto gtkExtents = P::fetch(c, p.gtkExtents);
    auto normalHints = P::fetch(c, p.normalHints);
    // These three answers exist for any live window, so a missing one means the window is gone. A
    // missing property merely leaves its field unset.
    if (!attributes || !geometry || !origin) return std::nullopt;

    X11WindowFacts f;
    f.window = w;
    f.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    f.overrideRedirect = attributes->override_redirect != 0;
    f.client = Rect{static_cast<double>(origin->dst_x), static_cast<double>(origin->dst_y),
                    static_cast<double>(geometry->width), static_cast<double>(geometry->height)};
    f.borderWidth = geometry->border_width;
    f.decoration = FrameExtents::fromWords(P::words(frameExtents.get()));
    f.clientShadow = FrameExtents::fromWords(P::words(gtkExtents.get()));
    // A pid of 0 is treated as not given, which leaves the window open to the server lookup.
    if (auto v = P::firstWord(pid.get()); v && *v != 0) f.pid = static_cast<std::int32_t>(*v);
    std::tie(f.instanceName, f.className) = P::wmClass(wmClass.get());
    f.title = P::bytes(netName.get());
    if (!f.title) f.title = P::bytes(wmName.get());
    f.types = P::words(type.get());
    f.states = P::words(state.get());
    // The full 32-bit range maps to 0 through 1, so 0x7FFFFFFF becomes about 0.5. Without the
    // property the field stays absent and is not set to 1.
    if (auto v = P::firstWord(opacity.get())) f.opacity = static_cast<double>(*v) / 4294967295.0;
    f.desktop = P::firstWord(desktop.get());
    const auto hints = P::words(normalHints.get());
    // Nine words are the least that hold both pairs: the minimum is at indexes 5 and 6, the
    // maximum at 7 and 8. A pair counts only when its flag is set, since the words are there even
    // if the client never filled them in.
    if (hints.size() >= 9) {
        auto pair = [&](std::size_t i) {
            return std::pair{static_cast<std::int32_t>(hints[i]), static_cast<std::int32_t>(hints[i + 1])};
        };
        if (hints[0] & kPMinSize) f.minSize = pair(5);
        if (hints[0] & kPMaxSize) f.maxSize = pair(7);
    }
    return f;
}

// Many X programs (Xt and Motif ones, ImageMagick's display, some Wine
// windows) never set _NET_WM_PID. The server itself knows the process of
// every local client, and X-Resource 1.2 tells it for any of its windows.
// A client connected over the network has no process here; its windows are
// still someone's, so they get a stand-in owner for that client.
void fillPidsFromServer(const XConnection& c, std::vector<std::optional<X11WindowFacts>>& facts) {
    const auto* res = xcb_get_extension_data(c.get(), &xcb_res_id);
    // Without the extension the missing owners simply stay absent.
    if (!res || !res->present) return;
    // The pointers lead into the caller's vector, so it must not grow or shrink until the replies
    // have been handled.
    std::vector<std::pair<X11WindowFacts*, xcb_res_query_client_ids_cookie_t>> pending;
    for (auto& f : facts) {
        // A pid the window states itself is kept; only windows without one cost a request.
        if (!f || f->pid) continue;
        const xcb_res_client_id_spec_t spec{
            f->window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID | XCB_RES_CLIENT_ID_MASK_CLIENT_XID};
        pending.emplace_back(&*f, xcb_res_query_client_ids(c.get(), 1, &spec));
    }
    for (auto& [f, cookie] : pending) {
        auto reply = fetchReply(c.get(), xcb_res_query_client_ids_reply, cookie);
        if (!reply) continue;
        std::optional<std::uint32_t> clientBase;
        for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem; xcb_res_client_id_value_next(&it)) {
            // The client's base is only remembered here, because its entry may come before or
            // after the one with the pid. The choice between them waits until the loop has seen
            // every entry.
            if (it.data->spec.mask == XCB_RES_CLIENT_ID_MASK_CLIENT_XID) clientBase = it.data->spec.client;
            // The length is in bytes, so anything under 4 cannot hold a pid and must not be read
            // as one.
            if (it.data->spec.mask != XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID || it.data->length < 4) continue;
            const std::uint32_t pid = *xcb_res_client_id_value_value(it.data);
            if (pid != 0) f->pid = static_cast<std::int32_t>(pid);
        }
        // Used only when the server named no process. A base of 0x00600000 gives the owner
        // 0x40600000, and all windows of that client share it.
        if (!f->pid && clientBase) f->pid = clientStandIn(*clientBase);
    }
}

}  // namespace

std::vector<std::optional<X11WindowFacts>> read(const XConnection& c, const std::vector<xcb_window_t>& windows) {
    std::vector<Pending> pending;
    pending.reserve(windows.size());
    for (xcb_window_t w : windows) pending.push_back(send(c, w));
    std::vector<std::optional<X11WindowFacts>> out;
    out.reserve(windows.size());
    // Results are matched to windows by index, so a window that is gone keeps its place as an
    // empty entry.
    for (std::size_t i = 0; i < windows.size(); ++i) out.push_back(collect(c, windows[i], pending[i]));
    fillPidsFromServer(c, out);
    return out;
}

// The server is not asked for a missing owner here, so pid can be absent for a window to which the
// list read would give one.
std::optional<X11WindowFacts> read(const XConnection& c, xcb_window_t window) {
    return collect(c, window, send(c, window));
}

}  // namespace X11WindowReader
}  // namespace vistrel::x11

#include "x11/X11CaptureScene.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/render.h>
#include <xcb/xfixes.h>

#include "x11/Ewmh.hpp"
#include "x11/MonotonicClock.hpp"
#include "x11/VistrelWindowMarks.hpp"
#include "x11/X11TopLevelMarks.hpp"
#include "x11/XConnection.hpp"
#include "x11/XProperties.hpp"
#include "x11/XReply.hpp"

namespace vistrel::x11 {

namespace {

// The returned record belongs to xcb's per-connection cache and must not be freed. The first call
// for an extension waits for the server; later calls answer from the cache.
bool extensionPresent(xcb_connection_t* c, xcb_extension_t* extension) {
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, extension);
    return ext && ext->present;
}

// XRender numbers are 16.16 fixed point, so 1.0 becomes 65536 and 1.5 becomes 98304. Rounding
// instead of truncating keeps scale factors such as 4/3 as close as the format allows.
xcb_render_fixed_t toFixed(double value) { return static_cast<xcb_render_fixed_t>(std::lround(value * 65536.0)); }

// The screen number of the connection's root, for the compositing manager's selection name.
int screenNumberOf(const XConnection& connection) {
    // Counts roots until the connection's own is met: the second root gives 1. If none matches,
    // the answer falls back to 0.
    int n = 0;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection.get())); it.rem; xcb_screen_next(&it), ++n) {
        if (it.data->root == connection.root()) return n;
    }
    return 0;
}

}  // namespace

Result<std::unique_ptr<X11CaptureScene>> X11CaptureScene::create(const XConnection& connection,
                                                                 const Options& options) {
    xcb_connection_t* c = connection.get();
    // Later steps rely on this check: both the transform and scaleToFrame() divide by these sizes,
    // and the server refuses a pixmap of zero width or height.
    if (options.rootRect.isEmpty() || options.pixelWidth <= 0 || options.pixelHeight <= 0) {
        return Failure{"the capture rectangle is empty"};
    }
    if (!extensionPresent(c, &xcb_composite_id) || !extensionPresent(c, &xcb_damage_id) ||
        !extensionPresent(c, &xcb_xfixes_id)) {
        return Failure{"the X server lacks Composite, Damage or XFixes"};
    }
    // Each extension must be told the version this client speaks before it is used.
    auto composite = fetchReply(c, xcb_composite_query_version_reply, xcb_composite_query_version(c, 0, 4));
    auto xfixes = fetchReply(c, xcb_xfixes_query_version_reply, xcb_xfixes_query_version(c, 5, 0));
    auto damage = fetchReply(c, xcb_damage_query_version_reply, xcb_damage_query_version(c, 1, 1));
    // Naming a window's backing pixmap, which attach() depends on, came with Composite 0.2. A
    // server answering 0.1 is therefore turned away, while 0.4 or 1.0 passes. For XFixes and
    // Damage it is enough that they answer.
    if (!composite || (composite->major_version == 0 && composite->minor_version < 2) || !xfixes || !damage) {
        return Failure{"the X server's Composite, XFixes or Damage version is too old"};
    }
    auto formats = X11RenderFormats::query(connection);
    if (!formats) {
        return Failure{"the X server has no RENDER extension"};
    }
    // The server hands out extension event numbers at run time, so the base has to be asked for.
    // handleEvent() adds XCB_DAMAGE_NOTIFY to it to recognise damage events.
    const std::uint8_t damageBase = xcb_get_extension_data(c, &xcb_damage_id)->first_event;
    // The scene is owned before setUp() runs, so a failure halfway destroys it and frees what was
    // made so far. That is why the destructor must cope with a surface_ that is still null.
    std::unique_ptr<X11CaptureScene> scene(new X11CaptureScene(connection, options, std::move(*formats), damageBase));
    if (Status setUp = scene->setUp(); !setUp) return setUp.error();
    return scene;
}

X11CaptureScene::X11CaptureScene(const XConnection& connection, const Options& options, X11RenderFormats formats,
                                 std::uint8_t damageEventBase)
    : connection_(connection),
      c_(connection.get()),
      options_(options),
      formats_(std::move(formats)),
      damageEventBase_(damageEventBase) {}

X11CaptureScene::~X11CaptureScene() {
    // Readers on other connections must be done with the frame pixmap before it goes.
    if (surface_) surface_->retire();
    // Windows first: their pictures, pixmaps, damage objects and redirections.
    windows_.clear();
    // Event masks are kept per client, so clearing this one ends the root events for this
    // connection without touching what other clients selected.
    const std::uint32_t noEvents = XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(c_, connection_.root(), XCB_CW_EVENT_MASK, &noEvents);
    xcb_flush(c_);
}

Status X11CaptureScene::setUp() {
    noCaptureAtom_ = connection_.atom(kNoCaptureAtomName);
    pidAtom_ = connection_.atom("_NET_WM_PID");
    rootPixmapAtom_ = connection_.atom("_XROOTPMAP_ID");
    setRootPixmapAtom_ = connection_.atom("ESETROOT_PMAP_ID");

    // Listen before reading the tree, so no change between the two is missed.
    // The root's own structure tells when the screen changes size (RandR).
    const std::uint32_t rootEvents =
        XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    if (connection_.check(xcb_change_window_attributes_checked(c_, connection_.root(), XCB_CW_EVENT_MASK,
                                                               &rootEvents)) != 0) {
        return Failure{"the root window's changes cannot be watched"};
    }
    // Asked, not taken from the connection's set-up: the screen may have
    // changed size since this connection was made.
    if (auto root = fetchReply(c_, xcb_get_geometry_reply, xcb_get_geometry(c_, connection_.root()))) {
        rootWidth_ = root->width;
        rootHeight_ = root->height;
    }

    const std::string cmSelection = "_NET_WM_CM_S" + std::to_string(screenNumberOf(connection_));
    auto owner = fetchReply(c_, xcb_get_selection_owner_reply, xcb_get_selection_owner(c_, connection_.atom(cmSelection)));
    if (owner && owner->owner != XCB_WINDOW_NONE) {
        // Asked only while a manager holds the overlay: asking otherwise would map a fresh one over the screen.
        if (auto overlay = fetchReply(c_, xcb_composite_get_overlay_window_reply,
                                      xcb_composite_get_overlay_window(c_, connection_.root()))) {
            overlayWindow_ = overlay->overlay_win;
            xcb_composite_release_overlay_window(c_, connection_.root());
        }
    }

    const xcb_screen_t& screen = connection_.screen();
    const auto rootFormat = formats_.forVisual(screen.root_visual);
    if (!rootFormat) {
        return Failure{"the root visual has no XRender format"};
    }
    const PixelBox& rect = options_.rootRect;
    canvas_ = XPixmap(c_, xcb_generate_id(c_));
    xcb_create_pixmap(c_, screen.root_depth, canvas_.id(), connection_.root(), static_cast<std::uint16_t>(rect.width),
                      static_cast<std::uint16_t>(rect.height));
    const xcb_render_picture_t canvasPicture = xcb_generate_id(c_);
    // Pad: a scaled read near the edge repeats the edge pixel instead of fading to black.
    const std::uint32_t pad = XCB_RENDER_REPEAT_PAD;
    if (connection_.check(xcb_render_create_picture_checked(c_, canvasPicture, canvas_.id(), rootFormat->id,
                                                            XCB_RENDER_CP_REPEAT, &pad)) != 0) {
        return Failure{"the capture canvas could not be made"};
    }
    canvasPicture_ = XPicture(c_, canvasPicture);

    if (isScaled()) {
        scaled_ = XPixmap(c_, xcb_generate_id(c_));
        xcb_create_pixmap(c_, screen.root_depth, scaled_.id(), connection_.root(),
                          static_cast<std::uint16_t>(options_.pixelWidth), static_cast<std::uint16_t>(options_.pixelHeight));
        const xcb_render_picture_t scaledPicture = xcb_generate_id(c_);
        if (connection_.check(xcb_render_create_picture_checked(c_, scaledPicture, scaled_.id(), rootFormat->id, 0,
                                                                nullptr)) != 0) {
            return Failure{"the scaled frame could not be made"};
        }
        scaledPicture_ = XPicture(c_, scaledPicture);
        // The transform maps frame pixels to canvas pixels.
        const double sx = static_cast<double>(rect.width) / options_.pixelWidth;
        const double sy = static_cast<double>(rect.height) / options_.pixelHeight;
        const xcb_render_transform_t transform{toFixed(sx), 0, 0, 0, toFixed(sy), 0, 0, 0, toFixed(1.0)};
        xcb_render_set_picture_transform(c_, canvasPicture_.id(), transform);
        static const char kFilter[] = "bilinear";
        xcb_render_set_picture_filter(c_, canvasPicture_.id(), static_cast<std::uint16_t>(std::strlen(kFilter)),
                                      kFilter, 0, nullptr);
    }

    auto readback = X11ShmReadback::create(connection_, options_.pixelWidth, options_.pixelHeight);
    if (!readback) return readback.error();
    readback_ = std::move(readback).value();
    X11CaptureSurface::Description surface;
    surface.displayName = connection_.displayName();
    surface.pixmap = framePixmap();
    surface.width = options_.pixelWidth;
    surface.height = options_.pixelHeight;
    surface.depth = screen.root_depth;
    surface.visual = screen.root_visual;
    auto created = X11CaptureSurface::create(surface);
    if (!created) return created.error();
    surface_ = std::move(created).value();

    readBackground();
    reconcile();
    if (options_.followedWindow != XCB_WINDOW_NONE) {
        // The window itself, through its frame: a menu or tooltip over it at
        // this moment is not what the user asked to magnify.
        source_ = Ewmh::topLevelAncestor(connection_, options_.followedWindow).value_or(XCB_WINDOW_NONE);
        if (source_ == XCB_WINDOW_NONE || !windows_.contains(source_) || !windows_.at(source_).viewable)
            sourceLost_ = true;
    }
    // One round trip: every event the set-up itself caused (the damage of a
    // fresh redirection, say) is then queued and folds into the first frame
    // instead of producing a second one.
    fetchReply(c_, xcb_get_input_focus_reply, xcb_get_input_focus(c_));
    return Done{};
}

// options_ is const, so the answer holds for the scene's whole life, and with it the choice
// framePixmap() makes between the two pixmaps.
bool X11CaptureScene::isScaled() const {
    return options_.pixelWidth != options_.rootRect.width || options_.pixelHeight != options_.rootRect.height;
}

void X11CaptureScene::readBackground() {
    // Dropped first, so that if neither property leads to a usable pixmap compose() paints black
    // instead of an outdated picture.
    background_.reset();
    const xcb_screen_t& screen = connection_.screen();
    for (xcb_atom_t property : {rootPixmapAtom_, setRootPixmapAtom_}) {
        auto reply = XProperties::read(connection_, connection_.root(), property, XCB_ATOM_PIXMAP, 1);
        auto pixmap = XProperties::firstWord(reply.get());
        if (!pixmap || *pixmap == XCB_PIXMAP_NONE) continue;
        const auto format = formats_.forVisual(screen.root_visual);
        if (!format) return;
        const xcb_render_picture_t picture = xcb_generate_id(c_);
        // Repeating tiles a pixmap smaller than the root: with one 64 pixels wide, root column 130
        // shows its column 2.
        const std::uint32_t repeat = XCB_RENDER_REPEAT_NORMAL;
        // Checked: a setter that exited may have left the property naming a freed pixmap.
        if (connection_.check(xcb_render_create_picture_checked(c_, picture, *pixmap, format->id,
                                                                XCB_RENDER_CP_REPEAT, &repeat)) == 0) {
            background_ = XPicture(c_, picture);
            return;
        }
    }
}

void X11CaptureScene::reconcile() {
    structureChanged_ = false;
    auto tree = fetchReply(c_, xcb_query_tree_reply, xcb_query_tree(c_, connection_.root()));
    if (!tree) return;  // the connection broke; the owner notices
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());

    std::vector<xcb_get_window_attributes_cookie_t> attributes(static_cast<std::size_t>(count));
    std::vector<xcb_get_geometry_cookie_t> geometry(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        attributes[static_cast<std::size_t>(i)] = xcb_get_window_attributes(c_, children[i]);
        geometry[static_cast<std::size_t>(i)] = xcb_get_geometry(c_, children[i]);
    }
    std::map<xcb_window_t, X11CapturedWindow> current;
    std::vector<xcb_window_t> stacking;
    for (int i = 0; i < count; ++i) {
        const xcb_window_t id = children[i];
        auto attr = fetchReply(c_, xcb_get_window_attributes_reply, attributes[static_cast<std::size_t>(i)]);
        auto geo = fetchReply(c_, xcb_get_geometry_reply, geometry[static_cast<std::size_t>(i)]);
        if (!attr || !geo) continue;  // gone since the tree was read
        X11CapturedWindow w;
        if (auto known = windows_.find(id); known != windows_.end()) w = std::move(known->second);
        w.window = id;
        w.viewable = attr->map_state == XCB_MAP_STATE_VIEWABLE;
        w.inputOutput = attr->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
        w.visual = attr->visual;
        w.borderWidth = geo->border_width;
        w.outer = {geo->x, geo->y, geo->width + 2 * geo->border_width, geo->height + 2 * geo->border_width};
        current.emplace(id, std::move(w));
        stacking.push_back(id);
    }
    windows_ = std::move(current);  // the windows left behind free their resources here
    stacking_ = std::move(stacking);
    std::erase_if(markOwners_, [this](const auto& entry) { return !windows_.contains(entry.second); });

    // A followed window's dialogs count wherever they are, so every shown
    // window's marks are read then; otherwise only those in the rectangle.
    const bool following = options_.followedWindow != XCB_WINDOW_NONE;
    std::vector<xcb_window_t> unread;
    for (xcb_window_t id : stacking_) {
        const X11CapturedWindow& w = windows_.at(id);
        if (w.viewable && w.inputOutput && !w.excluded &&
            (following || !w.outer.intersected(options_.rootRect).isEmpty()))
            unread.push_back(id);
    }
    if (!unread.empty()) readMarks(unread);

    std::vector<std::pair<xcb_window_t, PixelBox>> layout;
    for (xcb_window_t id : stacking_) {
        X11CapturedWindow& w = windows_.at(id);
        if (!shouldCapture(w)) {
            w.detach();
            continue;
        }
        // A resized window has a new backing pixmap; the old name shows stale pixels.
        if (!w.isAttached() || w.pixmapSize.width != w.outer.width || w.pixmapSize.height != w.outer.height)
            attach(w);
        if (w.isAttached()) layout.emplace_back(id, w.outer);
    }
    if (layout != composedLayout_) {
        composedLayout_ = std::move(layout);
        wholeCanvasDirty_ = true;
    }
    if (source_ != XCB_WINDOW_NONE) {
        auto it = windows_.find(source_);
        if (it == windows_.end() || !it->second.viewable) sourceLost_ = true;
    }
}

void X11CaptureScene::readMarks(const std::vector<xcb_window_t>& topLevels) {
    const auto marks = X11TopLevelMarks::read(connection_, topLevels);
    const std::uint32_t propertyEvents = XCB_EVENT_MASK_PROPERTY_CHANGE;
    for (std::size_t i = 0; i < topLevels.size(); ++i) {
        const X11TopLevelMarks& m = marks[i];
        bool excluded = m.noCapture;
        if (m.pid && std::find(options_.excludedPIDs.begin(), options_.excludedPIDs.end(), *m.pid) !=
                         options_.excludedPIDs.end())
            excluded = true;
        X11CapturedWindow& w = windows_.at(topLevels[i]);
        w.excluded = excluded;
        w.client = m.client;
        w.transientFor = m.transientFor;
        // A client may mark itself after it was mapped; hear about it.
        for (xcb_window_t examined : m.examined) {
            xcb_change_window_attributes(c_, examined, XCB_CW_EVENT_MASK, &propertyEvents);
            markOwners_[examined] = topLevels[i];
        }
    }
}

bool X11CaptureScene::shouldCapture(const X11CapturedWindow& w) const {
    // `excluded` has three states, and comparing with false admits only a window known to be
    // allowed. One whose mark has not been read is left out, so it cannot show up in a frame by
    // accident.
    return w.viewable && w.inputOutput && w.excluded == false && w.window != overlayWindow_ &&
           !w.outer.intersected(options_.rootRect).isEmpty();
}

// Makes the window's contents readable, or refreshes the pixmap after a resize while keeping
// redirection and damage object. Redirection has to come first, since only a redirected window has
// a backing pixmap to name. The requests are unchecked: if the window dies meanwhile, the errors
// arrive as events that handleEvent() ignores.
void X11CaptureScene::attach(X11CapturedWindow& w) {
    const auto format = formats_.forVisual(w.visual);
    if (!format) {
        w.detach();
        return;
    }
    if (!w.redirect) w.redirect = XCompositeRedirect(c_, w.window);
    if (!w.damage) {
        const xcb_damage_damage_t damage = xcb_generate_id(c_);
        // At this level the server reports only when the damage's bounding box grows, so repeated
        // drawing in one spot sends no flood of events. It also stays silent there until
        // collectDamage() subtracts the damage.
        xcb_damage_create(c_, damage, w.window, XCB_DAMAGE_REPORT_LEVEL_BOUNDING_BOX);
        w.damage = XDamage(c_, damage);
    }
    w.picture.reset();
    const xcb_pixmap_t pixmap = xcb_generate_id(c_);
    xcb_composite_name_window_pixmap(c_, w.window, pixmap);
    w.pixmap = XPixmap(c_, pixmap);
    const xcb_render_picture_t picture = xcb_generate_id(c_);
    xcb_render_create_picture(c_, picture, pixmap, format->id, 0, nullptr);
    w.picture = XPicture(c_, picture);
    // The backing pixmap includes the border, so its size is that of the outer box, and compose()
    // can take offsets from the outer corner.
    w.pixmapSize = w.outer;
    w.blends = format->hasAlpha;
}

void X11CaptureScene::handleEvent(const xcb_generic_event_t& event) {
    const std::uint8_t type = event.response_type & 0x7F;
    if (type == damageEventBase_ + XCB_DAMAGE_NOTIFY) {
        const auto& e = reinterpret_cast<const xcb_damage_notify_event_t&>(event);
        auto it = windows_.find(e.drawable);
        if (it == windows_.end() || !it->second.isAttached() || it->second.damage.id() != e.damage) return;
        X11CapturedWindow& w = it->second;
        // The area is relative to the window's origin, inside its border.
        const PixelBox area{e.area.x + w.outer.x + w.borderWidth, e.area.y + w.outer.y + w.borderWidth, e.area.width,
                            e.area.height};
        w.damaged = w.damaged.united(area);
        if (firstDamageNs_ == 0) firstDamageNs_ = monotonicNanoseconds();
        return;
    }
    switch (type) {
    case XCB_DESTROY_NOTIFY:
        if (reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window == source_ && source_) sourceLost_ = true;
        structureChanged_ = true;
        break;
    case XCB_UNMAP_NOTIFY:
        if (reinterpret_cast<const xcb_unmap_notify_event_t&>(event).window == source_ && source_) sourceLost_ = true;
        structureChanged_ = true;
        break;
    case XCB_REPARENT_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_reparent_notify_event_t&>(event);
        if (e.window == source_ && source_ && e.parent != connection_.root()) sourceLost_ = true;
        structureChanged_ = true;
        break;
    }
    case XCB_CONFIGURE_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
        if (e.window == connection_.root() && e.event == connection_.root()) {
            noteRootSize(e.width, e.height);
        }
        structureChanged_ = true;
        break;
    }
    case XCB_CREATE_NOTIFY:
    case XCB_MAP_NOTIFY:
    case XCB_CIRCULATE_NOTIFY:
        structureChanged_ = true;
        break;
    case XCB_PROPERTY_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        if (e.window == connection_.root()) {
            if (e.atom == rootPixmapAtom_ || e.atom == setRootPixmapAtom_) backgroundChanged_ = true;
        } else if (e.atom == noCaptureAtom_ || e.atom == pidAtom_ || e.atom == XCB_ATOM_WM_TRANSIENT_FOR) {
            if (auto owner = markOwners_.find(e.window); owner != markOwners_.end()) {
                if (auto w = windows_.find(owner->second); w != windows_.end()) w->second.excluded.reset();
            }
            structureChanged_ = true;
        }
        break;
    }
    default:
        break;  // errors of unchecked requests on windows that went away, and the like
    }
}

void X11CaptureScene::noteRootSize(int width, int height) {
    // Every picture and box here is in the old screen's pixels: the capture
    // cannot go on past this.
    if (width != rootWidth_ || height != rootHeight_) screenResized_ = true;
}

PixelBox X11CaptureScene::sourceBoxWithDialogs(const PixelBox& sourceBox) const {
    // The followed client, then every shown window that is a dialog of one
    // already taken (a file chooser opened from a preset browser, say).
    std::vector<xcb_window_t> owners{options_.followedWindow};
    std::vector<xcb_window_t> taken{source_};
    PixelBox box = sourceBox;
    for (bool grew = true; grew;) {
        grew = false;
        for (xcb_window_t id : stacking_) {
            const X11CapturedWindow& w = windows_.at(id);
            if (!w.viewable || !w.transientFor || w.excluded.value_or(true)) continue;
            if (std::find(taken.begin(), taken.end(), id) != taken.end()) continue;
            if (std::find(owners.begin(), owners.end(), *w.transientFor) == owners.end()) continue;
            taken.push_back(id);
            if (w.client != XCB_WINDOW_NONE) owners.push_back(w.client);
            box = box.united(w.outer);
            grew = true;
        }
    }
    return box;
}

std::optional<PixelBox> X11CaptureScene::takeSourceBoxChange() {
    if (source_ == XCB_WINDOW_NONE || sourceLost_) return std::nullopt;
    const auto it = windows_.find(source_);
    if (it == windows_.end()) return std::nullopt;
    const PixelBox box = sourceBoxWithDialogs(it->second.outer);
    if (reportedSourceBox_ == box) return std::nullopt;
    reportedSourceBox_ = box;
    return box;
}

bool X11CaptureScene::hasChanges() const {
    // A true answer is no promise of a frame: the damage may turn out hidden, or lie outside what
    // the readers show.
    if (structureChanged_ || backgroundChanged_ || wholeCanvasDirty_ || resumesPixels() || owesWantedPixels()) {
        return true;
    }
    return std::any_of(windows_.begin(), windows_.end(),
                       [](const auto& entry) { return entry.second.isAttached() && !entry.second.damaged.isEmpty(); });
}

bool X11CaptureScene::hasCoveredWindows() const {
    for (std::size_t i = 0; i < stacking_.size(); ++i) {
        const X11CapturedWindow& low = windows_.at(stacking_[i]);
        if (!low.isAttached()) continue;
        const PixelBox visible = low.outer.intersected(options_.rootRect);
        for (std::size_t j = i + 1; j < stacking_.size(); ++j) {
            const X11CapturedWindow& high = windows_.at(stacking_[j]);
            // The upper window need not be attached: excluded windows cover others just as well,
            // and they are not attached.
            if (high.viewable && !high.outer.intersected(visible).isEmpty()) return true;
        }
    }
    return false;
}

// Returns one box, in root pixels, around all visible damage and resets each window's record.
// Small changes in two opposite corners therefore yield a box spanning both.
PixelBox X11CaptureScene::collectDamage() {
    PixelBox dirty;
    for (xcb_window_t id : stacking_) {
        X11CapturedWindow& w = windows_.at(id);
        if (!w.isAttached() || w.damaged.isEmpty()) continue;
        // Re-arm before reading: drawing from now on reports again, and what
        // was drawn before is in the pixmap that is about to be read.
        xcb_damage_subtract(c_, w.damage.id(), XCB_NONE, XCB_NONE);
        const PixelBox box = w.damaged.intersected(w.outer).intersected(options_.rootRect);
        w.damaged = {};
        // Hidden damage can be forgotten: when the covering window moves, closes or is restacked,
        // the layout changes and the whole canvas is composed again from current pixmaps.
        if (!box.isEmpty() && !isHiddenByOpaqueWindowAbove(box, id)) dirty = dirty.united(box);
    }
    return dirty;
}

bool X11CaptureScene::isHiddenByOpaqueWindowAbove(const PixelBox& box, xcb_window_t window) const {
    auto it = std::find(stacking_.begin(), stacking_.end(), window);
    if (it == stacking_.end()) return false;
    for (++it; it != stacking_.end(); ++it) {
        const X11CapturedWindow& w = windows_.at(*it);
        // One window must cover the box alone; two that cover half each do not count. Excluded
        // windows are not attached, so what lies beneath them is still drawn.
        if (w.isAttached() && !w.blends && w.outer.contains(box)) return true;
    }
    return false;
}

void X11CaptureScene::compose(const PixelBox& rootBox) {
    const PixelBox& rect = options_.rootRect;
    // Layers under the highest opaque window that covers the whole box cannot show.
    std::size_t first = 0;
    bool coveredWhole = false;
    // Counts down with an unsigned index: the test comes before the decrement, so three windows
    // are visited as 2, 1, 0 and the loop ends without wrapping.
    for (std::size_t i = stacking_.size(); i-- > 0;) {
        const X11CapturedWindow& w = windows_.at(stacking_[i]);
        if (w.isAttached() && !w.blends && w.outer.contains(rootBox)) {
            first = i;
            coveredWhole = true;
            break;
        }
    }
    if (!coveredWhole) {
        const PixelBox local = rootBox.translated(-rect.x, -rect.y);
        if (background_) {
            // The background's origin is the root's origin, so it is read at root coordinates but
            // written at canvas coordinates.
            xcb_render_composite(c_, XCB_RENDER_PICT_OP_SRC, background_.id(), XCB_NONE, canvasPicture_.id(),
                                 static_cast<std::int16_t>(rootBox.x), static_cast<std::int16_t>(rootBox.y), 0, 0,
                                 static_cast<std::int16_t>(local.x), static_cast<std::int16_t>(local.y),
                                 static_cast<std::uint16_t>(local.width), static_cast<std::uint16_t>(local.height));
        } else {
            const xcb_render_color_t black{0, 0, 0, 0xFFFF};
            const xcb_rectangle_t r{static_cast<std::int16_t>(local.x), static_cast<std::int16_t>(local.y),
                                    static_cast<std::uint16_t>(local.width), static_cast<std::uint16_t>(local.height)};
            xcb_render_fill_rectangles(c_, XCB_RENDER_PICT_OP_SRC, canvasPicture_.id(), black, 1, &r);
        }
    }
    for (std::size_t i = first; i < stacking_.size(); ++i) {
        const X11CapturedWindow& w = windows_.at(stacking_[i]);
        if (!w.isAttached()) continue;
        const PixelBox part = w.outer.intersected(rootBox);
        if (part.isEmpty()) continue;
        // Opaque windows replace what is below, while windows with alpha are blended over it. With
        // the outer box at x 100, the rectangle at x 50 and the part starting at x 120, the source
        // x is 20 and the canvas x is 70.
        xcb_render_composite(c_, w.blends ? XCB_RENDER_PICT_OP_OVER : XCB_RENDER_PICT_OP_SRC, w.picture.id(), XCB_NONE,
                             canvasPicture_.id(), static_cast<std::int16_t>(part.x - w.outer.x),
                             static_cast<std::int16_t>(part.y - w.outer.y), 0, 0,
                             static_cast<std::int16_t>(part.x - rect.x), static_cast<std::int16_t>(part.y - rect.y),
                             static_cast<std::uint16_t>(part.width), static_cast<std::uint16_t>(part.height));
    }
}

PixelBox X11CaptureScene::scaleToFrame(const PixelBox& canvasBox) const {
    const double sx = static_cast<double>(options_.pixelWidth) / options_.rootRect.width;
    const double sy = static_cast<double>(options_.pixelHeight) / options_.rootRect.height;
    // One pixel more on each side: bilinear filtering reaches into the neighbours.
    const int left = static_cast<int>(std::floor(canvasBox.x * sx)) - 1;
    const int top = static_cast<int>(std::floor(canvasBox.y * sy)) - 1;
    const int right = static_cast<int>(std::ceil(canvasBox.right() * sx)) + 1;
    const int bottom = static_cast<int>(std::ceil(canvasBox.bottom() * sy)) + 1;
    return PixelBox{left, top, right - left, bottom - top}.intersected(
        {0, 0, options_.pixelWidth, options_.pixelHeight});
}

std::optional<PixelBox> X11CaptureScene::update(std::int64_t& changeTimeNs) {
    if (backgroundChanged_) {
        backgroundChanged_ = false;
        readBackground();
        wholeCanvasDirty_ = true;
    }
    // Before the damage is collected, because it can attach or detach windows, mark the whole
    // canvas dirty, or find that the source is gone.
    if (structureChanged_) reconcile();
    if (sourceLost_) return std::nullopt;
    // Called even when the whole canvas is repainted anyway, since it also re-arms the damage
    // objects and empties the recorded boxes. Skipping it would leave windows silent or cause a
    // needless second frame.
    PixelBox dirty = collectDamage();
    if (wholeCanvasDirty_) {
        dirty = options_.rootRect;
        wholeCanvasDirty_ = false;
    }
    if (dirty.isEmpty()) return std::nullopt;
    // Taken only once there is something to draw. The time is 0 when no damage was recorded, as
    // after a pure move or restack.
    changeTimeNs = std::exchange(firstDamageNs_, 0);
    compose(dirty);
    const PixelBox canvasBox = dirty.translated(-options_.rootRect.x, -options_.rootRect.y);
    if (!isScaled()) return canvasBox;
    const PixelBox frameBox = scaleToFrame(canvasBox);
    if (frameBox.isEmpty()) return std::nullopt;
    // The source position is also in frame pixels: the transform on the canvas picture turns it
    // into canvas pixels.
    xcb_render_composite(c_, XCB_RENDER_PICT_OP_SRC, canvasPicture_.id(), XCB_NONE, scaledPicture_.id(),
                         static_cast<std::int16_t>(frameBox.x), static_cast<std::int16_t>(frameBox.y), 0, 0,
                         static_cast<std::int16_t>(frameBox.x), static_cast<std::int16_t>(frameBox.y),
                         static_cast<std::uint16_t>(frameBox.width), static_cast<std::uint16_t>(frameBox.height));
    return frameBox;
}

// Unlike renderFrame(), this reads the changed box back whatever the surface's readers want, and
// does not advance the surface serial.
SharedPixelBuffer X11CaptureScene::render() {
    std::int64_t changeTimeNs = 0;
    const std::optional<PixelBox> changed = update(changeTimeNs);
    if (!changed) return nullptr;
    SharedPixelBuffer frame = readback_->read(framePixmap(), *changed, changeTimeNs);
    lastFrameHadPixels_ = true;
    return frame;
}

PixelBox X11CaptureScene::wantedBox() const {
    const PixelBox whole{0, 0, options_.pixelWidth, options_.pixelHeight};
    const std::optional<FrameBox> area = surface_->areaOfInterest();
    if (!area) return whole;
    // In a frame 1920 wide, an area at x 1900 and 100 wide is clipped to 20 columns. One starting
    // at x 2000 misses the frame, and the whole frame is used, so the result is not empty.
    const PixelBox wanted = PixelBox{area->x, area->y, area->width, area->height}.intersected(whole);
    return wanted.isEmpty() ? whole : wanted;
}

PixelBox X11CaptureScene::boxToRead(const PixelBox& changed) {
    const PixelBox wanted = wantedBox();
    PixelBox read = changed.intersected(wanted);
    // Suppose readers showed columns 0 to 100 while 150 to 160 changed: nothing is read, but the
    // box stays in unread_. When they move to 100 to 200, which settledIn_ does not contain, those
    // columns are read now.
    if (!settledIn_.contains(wanted)) read = read.united(unread_.intersected(wanted));
    unread_ = unread_.united(changed);
    // Replaced, not widened: from here on changes are read only inside this box, so an earlier,
    // larger area can no longer be counted as current.
    settledIn_ = wanted;
    if (wanted.contains(unread_)) unread_ = {};
    return read;
}

// Mirrors the condition in boxToRead(). Through hasChanges() it brings a frame when readers move
// their area although nothing on the screen changed.
bool X11CaptureScene::owesWantedPixels() const {
    if (unread_.isEmpty() || !surface_->pixelsWanted()) return false;
    const PixelBox wanted = wantedBox();
    return !settledIn_.contains(wanted) && !unread_.intersected(wanted).isEmpty();
}

std::optional<CaptureFrame> X11CaptureScene::renderFrame() {
    // Taken once, so that the branch below and lastFrameHadPixels_ follow the same answer even if
    // the readers change their mind meanwhile.
    const bool wantsPixels = surface_->pixelsWanted();
    const bool resumes = wantsPixels && !lastFrameHadPixels_;
    const bool owes = owesWantedPixels();
    std::int64_t changeTimeNs = 0;
    std::optional<PixelBox> changed = update(changeTimeNs);
    if (sourceLost_ || (!changed && !resumes && !owes)) return std::nullopt;
    CaptureFrame frame;
    frame.type = CaptureOutputType::screen;
    frame.status = CaptureFrameStatus::complete;
    if (wantsPixels) {
        PixelBox box;
        if (resumes) {
            // The boxes changed while frames went without pixels were never
            // read: the first frame with pixels again reads everything.
            box = PixelBox{0, 0, options_.pixelWidth, options_.pixelHeight};
            unread_ = {};
            settledIn_ = box;
        } else {
            // With no new change the box passed is empty, and only pixels owed from earlier
            // changes are read.
            box = boxToRead(changed.value_or(PixelBox{}));
        }
        // Changes only outside what the readers show make no frame.
        if (box.isEmpty()) return std::nullopt;
        frame.buffer = readback_->read(framePixmap(), box, changeTimeNs);
        if (!frame.buffer) return std::nullopt;
    } else {
        // The server handles one connection's requests in order, so this reply proves that the
        // composing requests before it have been carried out.
        fetchReply(c_, xcb_get_input_focus_reply, xcb_get_input_focus(c_));
    }
    lastFrameHadPixels_ = wantsPixels;
    // The serial grows only for frames actually returned, starting at 1.
    frame.surface = {surface_, ++surfaceSerial_, changeTimeNs};
    return frame;
}

}  // namespace vistrel::x11

/*
 * Runs a thread that waits for X events on a private connection and reacts to two kinds. Map and
 * configure events from the root window lead to a restack when an unmarked foreign window may
 * cover the shared window stack, and expose events run the handler stored for that window. The
 * handler table is shared with callers under mutex_. Shutdown sets a flag, sends an event to a
 * private window to end the wait, and joins the thread.
 */
#include "x11/X11PanelWatcher.hpp"

#include "x11/VistrelWindowMarks.hpp"
#include "x11/X11WindowStack.hpp"
#include "x11/XReply.hpp"

namespace vistrel::x11 {

std::unique_ptr<X11PanelWatcher> X11PanelWatcher::start(const std::string& displayName) {
    auto connection = XConnection::open(displayName);
    if (!connection) return nullptr;
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<X11PanelWatcher>(new X11PanelWatcher(std::move(connection)));
}

X11PanelWatcher::X11PanelWatcher(std::unique_ptr<XConnection> connection) : connection_(std::move(connection)) {
    xcb_connection_t* c = connection_->get();
    noCaptureAtom_ = connection_->atom(kNoCaptureAtomName);
    // An unmapped input-only window that only this connection hears from,
    // so stop() can wake the thread out of its wait.
    wakeWindow_ = xcb_generate_id(c);
    xcb_create_window(c, 0, wakeWindow_, connection_->root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    // On the root window this mask reports the mapping and restacking of its direct children,
    // which the map and configure cases in handle() depend on.
    const std::uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    connection_->check(xcb_change_window_attributes_checked(c, connection_->root(), XCB_CW_EVENT_MASK, &rootMask));
    // The thread starts last because run() at once uses the connection, the atom and the handler
    // table.
    thread_ = std::thread([this] { run(); });
}

X11PanelWatcher::~X11PanelWatcher() { stop(); }

void X11PanelWatcher::stop() {
    // After the join the thread is no longer joinable, so a repeated call returns here.
    if (!thread_.joinable()) return;
    // The flag must be set before the wake event is sent; otherwise the thread could wake, see it
    // still clear and go back to waiting.
    stopping_.store(true);
    xcb_client_message_event_t wake{};
    wake.response_type = XCB_CLIENT_MESSAGE;
    wake.format = 32;
    wake.window = wakeWindow_;
    wake.type = XCB_ATOM_NONE;
    // With an empty event mask the server delivers the event to the client that created the
    // window, which is this connection.
    xcb_send_event(connection_->get(), 0, wakeWindow_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&wake));
    connection_->flush();
    thread_.join();
}

void X11PanelWatcher::watchExposure(xcb_window_t window, ExposeHandler handler) {
    {
        std::lock_guard lock(mutex_);
        // The handler is stored before exposure is selected, so even the first Expose finds it.
        // Watching the same window again replaces its handler.
        exposeHandlers_[window] = std::make_shared<ExposeHandler>(std::move(handler));
    }
    const std::uint32_t mask = XCB_EVENT_MASK_EXPOSURE;
    // Checked, so the selection is in place before the caller maps the window.
    connection_->check(xcb_change_window_attributes_checked(connection_->get(), window, XCB_CW_EVENT_MASK, &mask));
}

void X11PanelWatcher::forget(xcb_window_t window) {
    std::lock_guard lock(mutex_);
    exposeHandlers_.erase(window);
}

void X11PanelWatcher::run() {
    xcb_connection_t* c = connection_->get();
    while (!stopping_.load()) {
        XReply<xcb_generic_event_t> event(xcb_wait_for_event(c));
        if (!event) return;  // the connection broke
        handle(*event);
    }
}

void X11PanelWatcher::handle(const xcb_generic_event_t& event) {
    switch (event.response_type & 0x7F) {
    case XCB_EXPOSE: {
        const auto& expose = reinterpret_cast<const xcb_expose_event_t&>(event);
        // An exposure split into three rectangles arrives with counts 2, 1 and 0, so the handler
        // runs once, on the last.
        if (expose.count != 0) return;  // more of the same exposure follows
        std::shared_ptr<ExposeHandler> handler;
        {
            std::lock_guard lock(mutex_);
            if (auto it = exposeHandlers_.find(expose.window); it != exposeHandlers_.end()) handler = it->second;
        }
        // The call is made without mutex_ through a reference of its own, so the handler may call
        // watchExposure or forget, and an erase during the call does not destroy it.
        if (handler && *handler) (*handler)();
        return;
    }
    case XCB_MAP_NOTIFY: {
        const auto& map = reinterpret_cast<const xcb_map_notify_event_t&>(event);
        if (map.event == connection_->root()) restackIfForeign(map.window);
        return;
    }
    case XCB_CONFIGURE_NOTIFY: {
        // Raised straight above one of ours: the sibling below it is ours.
        const auto& configure = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
        if (configure.event == connection_->root() && configure.above_sibling != XCB_WINDOW_NONE &&
            X11WindowStack::shared().contains(configure.above_sibling)) {
            restackIfForeign(configure.window);
        }
        return;
    }
    default:
        return;
    }
}

void X11PanelWatcher::restackIfForeign(xcb_window_t window) {
    auto& stack = X11WindowStack::shared();
    // Skipping windows in the stack also ends the loop that restacking would start, since raising
    // them produces configure events of their own. An empty stack has nothing to raise.
    if (stack.contains(window) || stack.windowsBottomToTop().empty()) return;
    // This test comes last because it has to wait for answers from the server.
    if (carriesNoCaptureMark(window)) return;
    ++restacks_;
    stack.restack(connection_->get());
}

bool X11PanelWatcher::carriesNoCaptureMark(xcb_window_t window) {
    xcb_connection_t* c = connection_->get();
    auto hasMark = [&](xcb_window_t w) {
        // Asking for zero bytes is enough, since only the type matters: the server reports type
        // None when the property does not exist.
        auto reply = fetchReply(c, xcb_get_property_reply,
                                xcb_get_property(c, 0, w, noCaptureAtom_, XCB_GET_PROPERTY_TYPE_ANY, 0, 0));
        return reply && reply->type != XCB_ATOM_NONE;
    };
    if (hasMark(window)) return true;
    // A managed window is mapped inside the manager's frame; the mark sits on
    // the client, one level down.
    auto tree = fetchReply(c, xcb_query_tree_reply, xcb_query_tree(c, window));
    // With no reply, for instance because the window is already gone, it counts as unmarked and
    // the restack goes ahead.
    if (!tree) return false;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    // Only direct children are searched, so a mark nested deeper is not found.
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        if (hasMark(children[i])) return true;
    }
    return false;
}

}  // namespace vistrel::x11

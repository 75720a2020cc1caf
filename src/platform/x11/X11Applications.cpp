/*
 * Finds the application in front, activates one by pid and reports changes of the active process.
 * A window leads to its application through the pid in its facts; without a pid there is none. The
 * constructor and onEvent ask through the event thread's connection, the other queries through
 * connection_. Handlers run in a task on the main queue.
 */
#include "x11/X11Applications.hpp"

#include <unistd.h>

#include "platform/MainQueue.hpp"
#include "x11/Ewmh.hpp"
#include "x11/X11EventThread.hpp"
#include "x11/X11WindowControl.hpp"
#include "x11/X11WindowFacts.hpp"
#include "x11/X11WindowList.hpp"
#include "x11/XConnection.hpp"
#include "x11/XReply.hpp"

namespace vistrel::x11 {

X11Applications::X11Applications(const XConnection& connection, const X11WindowList& list,
                                 X11WindowControl& control, X11EventThread& events, MainQueue& queue)
    : connection_(connection), list_(list), control_(control), events_(events), queue_(queue) {
    // The application in front at start-up is not an activation; only changes are.
    if (auto front = frontWindow(events_.connection())) {
        if (auto app = applicationOf(events_.connection(), *front)) lastActivePID_ = app->pid;
    }
    // Added last: once the listener is in place, lastActivePID_ belongs to the event thread.
    events_.addEventListener([this](const xcb_generic_event_t& e) { onEvent(e); });
}

std::int32_t X11Applications::ownPID() const { return static_cast<std::int32_t>(::getpid()); }

std::optional<xcb_window_t> X11Applications::frontWindow(const XConnection& c) {
    if (auto active = Ewmh::activeWindow(c)) return active;
    // A running window manager that names no active window means nothing is in front, so the focus
    // is not consulted.
    if (Ewmh::windowManagerRunning(c)) return std::nullopt;
    auto focus = fetchReply(c.get(), xcb_get_input_focus_reply, xcb_get_input_focus(c.get()));
    if (!focus || focus->focus == XCB_WINDOW_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT ||
        focus->focus == c.root())
        return std::nullopt;
    // The focus may be on a child window.
    return Ewmh::topLevelAncestor(c, focus->focus);
}

std::optional<RunningApplication> X11Applications::applicationOf(const XConnection& c, xcb_window_t window) {
    auto facts = X11WindowReader::read(c, window);
    if (!facts || !facts->pid) return std::nullopt;
    RunningApplication app;
    app.pid = *facts->pid;
    app.appIdentifier = facts->instanceName;
    app.name = X11WindowList::ownerNameOf(*facts).value_or(std::string());
    return app;
}

std::optional<RunningApplication> X11Applications::frontmostApplication() const {
    auto front = frontWindow(connection_);
    if (!front) return std::nullopt;
    return applicationOf(connection_, *front);
}

bool X11Applications::activate(std::int32_t pid) {
    for (const auto& f : list_.visibleFrontToBack()) {
        // The first match is the process's frontmost visible window; a process without one gives
        // false.
        if (f.pid == pid) return control_.raise(WindowElement{f.window});
    }
    return false;
}

void X11Applications::observeActivations(ActivationHandler handler) { handlers_->push_back(std::move(handler)); }

void X11Applications::onEvent(const xcb_generic_event_t& event) {
    // The top bit marks events made by SendEvent and is not part of the type.
    if ((event.response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return;
    const auto& property = reinterpret_cast<const xcb_property_notify_event_t&>(event);
    const XConnection& c = events_.connection();
    if (property.window != c.root() || property.atom != c.atom("_NET_ACTIVE_WINDOW")) return;
    auto front = frontWindow(c);
    if (!front) return;
    auto app = applicationOf(c, *front);
    // When nothing is in front the last pid is kept, so going from a process to nothing and back
    // to it is not reported.
    if (!app || app->pid == lastActivePID_) return;
    lastActivePID_ = app->pid;
    queue_.async([handlers = handlers_, app = *app] {
        // Iterates over a copy, so a handler may register another one without invalidating the
        // loop.
        const auto list = *handlers;
        for (const auto& h : list) h(app);
    });
}

}  // namespace vistrel::x11

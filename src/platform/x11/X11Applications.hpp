#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <xcb/xcb.h>

#include "platform/DesktopApplications.hpp"

namespace vistrel {
class MainQueue;
}

namespace vistrel::x11 {

class XConnection;
class X11EventThread;
class X11WindowControl;
class X11WindowList;

// Applications as X clients: the frontmost one owns _NET_ACTIVE_WINDOW (or,
// without a window manager, the input focus). Activation changes come from
// PropertyNotify on the root window, seen by the event thread and handed to
// the main queue; a change of window within the same process is no new
// activation. The event thread must be stopped before this object is destroyed.
class X11Applications final : public DesktopApplications {
public:
    X11Applications(const XConnection& connection, const X11WindowList& list, X11WindowControl& control,
                    X11EventThread& events, MainQueue& queue);

    std::int32_t ownPID() const override;
    std::optional<RunningApplication> frontmostApplication() const override;
    bool activate(std::int32_t pid) override;
    void observeActivations(ActivationHandler handler) override;

private:
    static std::optional<RunningApplication> applicationOf(const XConnection& c, xcb_window_t window);
    static std::optional<xcb_window_t> frontWindow(const XConnection& c);
    void onEvent(const xcb_generic_event_t& event);  // event thread

    const XConnection& connection_;
    const X11WindowList& list_;
    X11WindowControl& control_;
    X11EventThread& events_;
    MainQueue& queue_;
    // Main thread only; shared with the queued tasks.
    std::shared_ptr<std::vector<ActivationHandler>> handlers_ = std::make_shared<std::vector<ActivationHandler>>();
    // Event thread only.
    std::optional<std::int32_t> lastActivePID_;
};

}  // namespace vistrel::x11

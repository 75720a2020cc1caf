#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include <xcb/xcb.h>

#include "x11/XConnection.hpp"

namespace vistrel::x11 {

// Watches the desktop on behalf of the stage's panels, on a connection and a
// thread of its own:
// - a window of another program that is mapped or raised directly above one
//   of Vistrel's stacked windows makes them all re-raise in level order
//   (windows carrying the no-capture mark, such as the companion's, are left
//   where they are);
// - an Expose of a canvas window calls its redraw handler, since without a
//   compositor the server keeps no copy of what was presented.
// Handlers run on the watcher thread; they must be quick and thread-safe.
class X11PanelWatcher {
public:
    using ExposeHandler = std::function<void()>;

    // Absent when the display cannot be reached.
    static std::unique_ptr<X11PanelWatcher> start(const std::string& displayName);
    ~X11PanelWatcher();
    X11PanelWatcher(const X11PanelWatcher&) = delete;
    X11PanelWatcher& operator=(const X11PanelWatcher&) = delete;

    // Any thread. Selects exposure on the window; when this returns, the
    // server has the selection, so a map that follows is seen.
    void watchExposure(xcb_window_t window, ExposeHandler handler);
    void forget(xcb_window_t window);

    // How many re-raises foreign windows have caused, for tests.
    int restackCount() const { return restacks_.load(); }

private:
    explicit X11PanelWatcher(std::unique_ptr<XConnection> connection);
    void run();
    void handle(const xcb_generic_event_t& event);
    void restackIfForeign(xcb_window_t window);
    bool carriesNoCaptureMark(xcb_window_t window);
    void stop();

    std::unique_ptr<XConnection> connection_;
    xcb_window_t wakeWindow_ = XCB_WINDOW_NONE;
    xcb_atom_t noCaptureAtom_ = XCB_ATOM_NONE;
    std::atomic<bool> stopping_{false};
    std::atomic<int> restacks_{0};
    std::mutex mutex_;
    std::unordered_map<xcb_window_t, std::shared_ptr<ExposeHandler>> exposeHandlers_;
    std::thread thread_;
};

}  // namespace vistrel::x11

#pragma once

#include <atomic>
#include <string>

#include <xcb/xcb.h>

namespace vistrel::testing {

// Watches the root window, on a connection of its own, for the moment a
// Vistrel panel (a window of class "vistrel") is mapped: for the stage, the
// moment its first frame shows. Made on one thread, waited on by another.
class StagePanelMapWatch {
public:
    explicit StagePanelMapWatch(const std::string& display);
    ~StagePanelMapWatch();
    StagePanelMapWatch(const StagePanelMapWatch&) = delete;
    StagePanelMapWatch& operator=(const StagePanelMapWatch&) = delete;

    bool isReady() const { return connection_ && !xcb_connection_has_error(connection_); }
    // Blocks until such a window maps (true) or the time runs out (false).
    bool waitForMap(double seconds);
    bool sawMap() const { return sawMap_.load(); }

private:
    bool isVistrelPanel(xcb_window_t window) const;

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    std::atomic<bool> sawMap_{false};
};

}  // namespace vistrel::testing

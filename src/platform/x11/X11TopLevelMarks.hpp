#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <xcb/xcb.h>

namespace vistrel::x11 {

class XConnection;

// What a top-level window says about whose it is and whether it may be
// captured. A top-level is a child of root: with a reparenting window
// manager it is the manager's frame, and the client's own properties sit on
// a window inside it. The reader therefore looks at the top-level and its
// descendants down to two levels and takes the first answer it finds.
struct X11TopLevelMarks {
    bool noCapture = false;                 // some window of it carries the no-capture property
    std::optional<std::int32_t> pid;        // _NET_WM_PID
    std::optional<std::string> instance;    // WM_CLASS instance: the application id
    bool desktop = false;                   // _NET_WM_WINDOW_TYPE_DESKTOP
    // The client window: the first one that names its class. A dialog's
    // WM_TRANSIENT_FOR names the client window of the window it belongs to.
    xcb_window_t client = XCB_WINDOW_NONE;
    std::optional<xcb_window_t> transientFor;  // WM_TRANSIENT_FOR
    std::vector<xcb_window_t> examined;     // every window whose properties were read

    // One entry per top-level, in the same order. A window that vanished
    // meanwhile reads as unmarked. Costs one round trip per level.
    static std::vector<X11TopLevelMarks> read(const XConnection& connection,
                                              const std::vector<xcb_window_t>& topLevels);
};

}  // namespace vistrel::x11

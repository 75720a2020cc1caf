#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <xcb/xcb.h>

class QWidget;

namespace vistrel::qt {

// The X11 side of Qt's windows: the XCB connection Qt's own platform plugin
// uses, for the few properties Qt has no API for. Main thread only. Every
// function is a no-op (or absent) when Qt is not running on X11.
class QtXcb {
public:
    // Qt's connection, or null on another platform plugin.
    static xcb_connection_t* connection();
    static std::optional<xcb_atom_t> atom(std::string_view name);
    // Whether a compositing manager owns the screen's _NET_WM_CM selection.
    // Without one, X11 windows cannot be translucent.
    static bool compositorRunning();
    // Gives a top-level widget Vistrel's marks: the class pair ("vistrel",
    // "Vistrel") and the no-capture property, so the window list reports it
    // as Vistrel's own and the capture leaves it out. Creates the native
    // window if needed; call before showing it. False when a request failed.
    static bool markVistrelWindow(QWidget& window);
};

}  // namespace vistrel::qt

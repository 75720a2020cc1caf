#pragma once

#include <optional>

#include <xcb/xcb.h>

#include "geometry/Rect.hpp"

namespace vistrel::x11 {

class XConnection;
struct X11WindowFacts;

// Puts another client's window where it is asked to be, through the window
// manager. Positions and sizes are those of the outer frame, decorations
// included, so they compare with the window list's bounds.
//
// Each request waits, for 0.7 s at most, until the server shows the new
// geometry and the window has stopped moving for a tenth of a second.
// Applications that react to a resize by moving themselves have then done
// so, and the next request (the final position of a frame change) lands
// after them; one that moves itself away again while a position settles is
// put back, twice at most. Because of those waits it blocks for up to about
// two seconds: use it off the main thread.
//
// One connection, used only on the thread that calls it.
class X11FramePlacer {
public:
    explicit X11FramePlacer(const XConnection& connection) : connection_(connection) {}

    // The whole frame: position, size, then the position again. True when
    // any of the three was accepted; false when the window is gone.
    bool place(xcb_window_t window, const Rect& frame);

private:
    void leaveFullScreen(xcb_window_t window);
    std::optional<Rect> frameOf(xcb_window_t window) const;
    // Asks for the frame (only the parts given) and waits until it settles.
    bool requestFrame(xcb_window_t window, std::optional<Point> origin, std::optional<Size> size);
    void sendGeometry(const X11WindowFacts& facts, const Rect& client, bool move, bool resize);
    void waitUntilSettled(xcb_window_t window, std::optional<Point> origin, std::optional<Size> size);

    const XConnection& connection_;
};

}  // namespace vistrel::x11

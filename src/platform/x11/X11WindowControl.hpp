#pragma once

#include <optional>

#include <xcb/xcb.h>

#include "geometry/Rect.hpp"
#include "platform/DesktopAccessibility.hpp"
#include "x11/X11Capabilities.hpp"

namespace vistrel::x11 {

class XConnection;
class X11WindowList;
struct X11WindowFacts;

// Control of other clients' windows through the window manager. The handle
// of a window element is the X client window id. Positions and sizes are
// those of the outer frame, decorations included, so they compare with the
// window list's bounds; writes place the *frame* where asked.
//
// A write waits, for 0.7 s at most, until the server shows the new geometry
// and the window has stopped moving for a tenth of a second. Applications
// that react to a resize by moving themselves have then done so, and the next
// write (the final position write of a frame change) lands after them, as it
// would with a synchronous accessibility call; one that moves itself away
// again while a position write settles is put back, twice at most.
// Main thread only.
class X11WindowControl final : public DesktopAccessibility {
public:
    X11WindowControl(const XConnection& connection, const X11Capabilities& capabilities, const X11WindowList& list)
        : connection_(connection), capabilities_(capabilities), list_(list) {}

    bool isProcessTrusted() const override { return capabilities_.canControlInput(); }
    bool requestTrust() override { return capabilities_.canControlInput(); }
    bool preflightScreenCapture() const override { return capabilities_.canCapture(); }
    bool requestScreenCapture() override { return capabilities_.canCapture(); }

    std::vector<WindowElement> windowsOfApplication(std::int32_t pid) const override;
    std::optional<WindowElement> focusedWindowOfApplication(std::int32_t pid) const override;

    std::optional<Point> position(WindowElement window) const override;
    std::optional<Size> size(WindowElement window) const override;
    bool setPosition(WindowElement window, Point quartzOrigin) override;
    bool setSize(WindowElement window, Size size) override;
    std::optional<bool> isSizeSettable(WindowElement window) const override;
    // Activates the window through the manager and puts it on top.
    bool raise(WindowElement window) override;

private:
    std::optional<Rect> frameOf(xcb_window_t window) const;
    // Asks for the frame (only the parts given) and waits until it settles.
    bool requestFrame(xcb_window_t window, std::optional<Point> origin, std::optional<Size> size);
    void sendGeometry(const X11WindowFacts& facts, const Rect& client, bool move, bool resize);
    void waitUntilSettled(xcb_window_t window, std::optional<Point> origin, std::optional<Size> size);

    const XConnection& connection_;
    const X11Capabilities& capabilities_;
    const X11WindowList& list_;
};

}  // namespace vistrel::x11

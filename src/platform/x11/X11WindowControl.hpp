#pragma once

#include <memory>
#include <optional>
#include <string>

#include <xcb/xcb.h>

#include "geometry/Rect.hpp"
#include "platform/DesktopAccessibility.hpp"
#include "platform/SerialQueue.hpp"
#include "x11/X11Capabilities.hpp"
#include "x11/XConnection.hpp"

namespace vistrel {
class MainQueue;
}

namespace vistrel::x11 {

class X11WindowList;

// Control of other clients' windows through the window manager. The handle
// of a window element is the X client window id. Positions and sizes are
// those of the outer frame, decorations included, so they compare with the
// window list's bounds.
//
// Frame writes wait for the window to settle (see X11FramePlacer), which can
// take a second or two, so they run one after another on a thread of their
// own with a connection of their own; the main thread goes on meanwhile.
// Everything else is main thread only.
class X11WindowControl final : public DesktopAccessibility {
public:
    X11WindowControl(const XConnection& connection, const X11Capabilities& capabilities, const X11WindowList& list,
                     MainQueue& queue)
        : connection_(connection),
          capabilities_(capabilities),
          list_(list),
          queue_(queue),
          displayName_(connection.displayName()) {}

    bool isProcessTrusted() const override { return capabilities_.canControlInput(); }
    bool requestTrust() override { return capabilities_.canControlInput(); }
    bool preflightScreenCapture() const override { return capabilities_.canCapture(); }
    bool requestScreenCapture() override { return capabilities_.canCapture(); }
    std::vector<std::string> missingForInput() const override { return capabilities_.missingForInput(); }
    std::vector<std::string> missingForCapture() const override { return capabilities_.missingForCapture(); }

    std::vector<WindowElement> windowsOfApplication(std::int32_t pid) const override;
    std::optional<WindowElement> focusedWindowOfApplication(std::int32_t pid) const override;

    std::optional<Point> position(WindowElement window) const override;
    std::optional<Size> size(WindowElement window) const override;
    void setFrame(WindowElement window, Rect globalFrame, FrameCompletion completion) override;
    std::optional<bool> isSizeSettable(WindowElement window) const override;
    // Activates the window through the manager and puts it on top.
    bool raise(WindowElement window) override;

private:
    std::optional<Rect> frameOf(xcb_window_t window) const;
    bool placeOnWriterThread(xcb_window_t window, const Rect& frame);

    const XConnection& connection_;
    const X11Capabilities& capabilities_;
    const X11WindowList& list_;
    MainQueue& queue_;
    const std::string displayName_;
    // Opened by the writer thread on its first write; used only there.
    std::unique_ptr<XConnection> writerConnection_;
    // Last: it finishes the write under way and joins before anything it
    // uses goes.
    SerialQueue frameWrites_{"vistrel.window-frames"};
};

}  // namespace vistrel::x11

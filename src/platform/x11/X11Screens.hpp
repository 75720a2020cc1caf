#pragma once

#include "platform/DesktopScreens.hpp"
#include "x11/X11Capabilities.hpp"

namespace vistrel::x11 {

class XConnection;

// Screens from the RandR 1.5 monitor list, primary first, with bottom-left frames
// derived from the first screen's height. The visible frame is the monitor
// cut down to the current desktop's _NET_WORKAREA. The display identifier is
// the monitor's first RandR output. Main thread; reads the server afresh on
// every call (two short round trips).
class X11Screens final : public DesktopScreens {
public:
    X11Screens(const XConnection& connection, const X11Capabilities& capabilities)
        : connection_(connection), capabilities_(capabilities) {}

    std::vector<ScreenInfo> screens() const override;
    // The screen holding the centre of the active window, else the first.
    std::optional<ScreenInfo> mainScreen() const override;
    Point mouseLocation() const override;
    std::uint32_t mainDisplayID() const override;

private:
    struct Monitor {
        Rect topLeft;
        std::optional<std::uint32_t> output;
        bool primary = false;
    };
    std::vector<Monitor> monitors() const;

    const XConnection& connection_;
    const X11Capabilities& capabilities_;
};

}  // namespace vistrel::x11

#pragma once

#include <optional>
#include <vector>

#include "platform/DesktopWindows.hpp"
#include "x11/X11WindowFacts.hpp"

namespace vistrel::x11 {

class XConnection;

// The window list from the window manager's hints: managed clients front to
// back (_NET_CLIENT_LIST_STACKING reversed), only those mapped on the current
// desktop. Without a window manager it lists the root's mapped children.
// Main thread; every call reads the server afresh.
class X11WindowList final : public DesktopWindows {
public:
    explicit X11WindowList(const XConnection& connection) : connection_(connection) {}

    std::vector<WindowListEntry> onScreenWindows() const override;

    // The same windows as onScreenWindows, with everything that was read about them.
    std::vector<X11WindowFacts> visibleFrontToBack() const;
    // The window-server layer of a listed window: normal and dialog 0,
    // keep-above and utility 3, docks and panels 20, notifications 23,
    // unmanaged pop-ups 101. Absent for desktop windows, which are never listed.
    std::optional<int> layerOf(const X11WindowFacts& facts) const;
    // The owner as the list reports it: the WM_CLASS class, else the process name.
    static std::optional<std::string> ownerNameOf(const X11WindowFacts& facts);

private:
    bool isOnCurrentDesktop(const X11WindowFacts& facts, std::optional<std::uint32_t> current) const;

    const XConnection& connection_;
};

}  // namespace vistrel::x11

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <xcb/xcb.h>

#include "geometry/Rect.hpp"
#include "x11/FrameExtents.hpp"

namespace vistrel::x11 {

class XConnection;

// What one read of a client window found out. Geometry is in root
// coordinates, which are Vistrel's top-left space on X11.
struct X11WindowFacts {
    xcb_window_t window = XCB_WINDOW_NONE;
    bool viewable = false;
    bool overrideRedirect = false;
    // The client's inner rectangle (inside its own border) and border width.
    Rect client;
    double borderWidth = 0.0;
    FrameExtents decoration;  // drawn by the window manager
    FrameExtents clientShadow;  // invisible margin of client-side decorations
    // Who owns the window: its process, or for a client whose process no one
    // here can know (one connected over the network) a stand-in id for that
    // client, above every possible process id; see isClientStandIn.
    std::optional<std::int32_t> pid;
    std::optional<std::string> instanceName;
    std::optional<std::string> className;
    std::optional<std::string> title;
    std::vector<xcb_atom_t> types;
    std::vector<xcb_atom_t> states;
    std::optional<double> opacity;
    std::optional<std::uint32_t> desktop;
    // WM_NORMAL_HINTS minimum and maximum size, when the client gave them.
    std::optional<std::pair<std::int32_t, std::int32_t>> minSize;
    std::optional<std::pair<std::int32_t, std::int32_t>> maxSize;

    // The outer frame as the user sees it: the client plus the manager's
    // decoration, less any client-side shadow.
    Rect outerFrame() const;
    // Where the client's inner rectangle must go for the outer frame to be `frame`.
    Rect clientRectForFrame(const Rect& frame) const;
    // The size cannot be changed when the client fixes it (minimum = maximum).
    bool hasFixedSize() const;
};

// The owner id that stands for the X client with the given resource base.
// Process ids on Linux stay below 2^22, so ids with bit 30 set never meet one,
// and each client's base is its own.
constexpr std::int32_t kClientStandInBit = 1 << 30;
constexpr std::int32_t clientStandIn(std::uint32_t resourceBase) {
    return kClientStandInBit | static_cast<std::int32_t>(resourceBase & 0x3FFFFFFFu);
}
constexpr bool isClientStandIn(std::int32_t owner) { return (owner & kClientStandInBit) != 0; }

// Reads facts of many windows with one batch of requests, so a list of forty
// windows costs about one round trip instead of four hundred.
namespace X11WindowReader {

// One entry per window, absent where the window is gone.
std::vector<std::optional<X11WindowFacts>> read(const XConnection& c, const std::vector<xcb_window_t>& windows);
std::optional<X11WindowFacts> read(const XConnection& c, xcb_window_t window);

}  // namespace X11WindowReader
}  // namespace vistrel::x11

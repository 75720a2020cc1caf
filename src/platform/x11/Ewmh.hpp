#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <xcb/xcb.h>

#include "geometry/Rect.hpp"

namespace vistrel::x11 {

class XConnection;

// The root-window side of the window manager's hints (EWMH), read fresh on
// every call so that nothing goes stale.
namespace Ewmh {

// True when a window manager announces itself through _NET_SUPPORTING_WM_CHECK
// and the check window confirms it (a stale property from a dead manager does
// not count).
bool windowManagerRunning(const XConnection& c);
// The running manager's name as its check window gives it ("Openbox",
// "Xfwm4"); absent without a manager or a name.
std::optional<std::string> windowManagerName(const XConnection& c);
// Whether the running manager lists the atom in _NET_SUPPORTED.
bool supports(const XConnection& c, xcb_atom_t hint);
// Managed client windows, bottom to top; empty without a window manager.
std::vector<xcb_window_t> clientsBottomToTop(const XConnection& c);
// The root's mapped children, bottom to top (the stacking without a manager).
std::vector<xcb_window_t> rootChildrenBottomToTop(const XConnection& c);
// The client windows ordered as the server stacks the top-levels holding
// them, bottom to top; those gone are left out.
std::vector<xcb_window_t> inStackingOrder(const XConnection& c, const std::vector<xcb_window_t>& clients);
std::optional<xcb_window_t> activeWindow(const XConnection& c);
std::optional<std::uint32_t> currentDesktop(const XConnection& c);
// The work area of the current desktop, in root coordinates.
std::optional<Rect> workArea(const XConnection& c);
// The child of root that holds the window: the manager's frame when it
// reparents, else the window itself. Absent when the window is gone.
std::optional<xcb_window_t> topLevelAncestor(const XConnection& c, xcb_window_t window);
// Sends a client message to root as the managers expect for EWMH requests.
void sendRootMessage(const XConnection& c, xcb_window_t window, xcb_atom_t type,
                     std::uint32_t d0, std::uint32_t d1 = 0, std::uint32_t d2 = 0,
                     std::uint32_t d3 = 0, std::uint32_t d4 = 0);

}  // namespace Ewmh
}  // namespace vistrel::x11

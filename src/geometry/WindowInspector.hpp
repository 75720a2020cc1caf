#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "geometry/Point.hpp"
#include "geometry/Rect.hpp"
#include "geometry/TargetWindowInfo.hpp"
#include "platform/DesktopAccessibility.hpp"
#include "platform/WindowElement.hpp"

namespace vistrel {

// Which window the user means, and moving other applications' windows.
// Stateless: every call reads a fresh window list from the installed platform
// (an unreadable list is empty), so answers always follow the desktop.
// Main thread only; geometry in top-left points.
namespace WindowInspector {

// The window to zoom: the front-most eligible window under the point (the
// pointer when none is given) when preferUnderCursor, else the front-most one
// of the preferred (or frontmost) application, else the front-most of any.
std::optional<TargetWindowInfo> findTargetWindow(bool preferUnderCursor,
                                                 std::optional<std::int32_t> preferredPID,
                                                 std::optional<Point> atPoint);

// The process owning the window under the point, for routing clicks. Floating
// panels (layers up to 20) count here.
std::optional<std::int32_t> findPIDUnderGlobalPoint(Point globalPoint);

// On-screen windows of the companion overlay, which stay usable above the stage.
std::vector<Rect> visibleAmbientGlobalRects();

// Audio workstations and plug-in hosts, by a case-insensitive name fragment.
bool isDAWOrPluginHost(std::string_view ownerName);

std::optional<Rect> axBounds(WindowElement window);
std::optional<Rect> currentGlobalFrame(WindowElement window);

// Asks for the window's frame to become the rectangle and returns at once;
// the window settles later (see DesktopAccessibility::setFrame). Frame
// writes are carried out in the order they were asked for, so a restore asked
// for during a zoom lands after it.
void setWindowGlobalFrame(WindowElement window, const Rect& frame,
                          DesktopAccessibility::FrameCompletion completion = {});

// Activates the owning application, then raises the window itself.
void raiseWindow(const TargetWindowInfo& target);

}  // namespace WindowInspector
}  // namespace vistrel

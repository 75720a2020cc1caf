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
#include "platform/WindowListEntry.hpp"

namespace vistrel {

class DesktopApplications;
class DesktopScreens;
class DesktopWindows;

// Which window the user means, and moving other applications' windows.
// Keeps no state of its own: every call reads a fresh window list from the
// desktop (an unreadable list is empty), so answers always follow it.
// Main thread only; geometry in global top-left points.
class WindowTargeting {
public:
    // Borrowed; each may be absent, which reads as a desktop without it
    // (no windows, no applications, no accessibility, no pointer).
    struct Services {
        const DesktopWindows* windows = nullptr;
        DesktopApplications* applications = nullptr;
        DesktopAccessibility* accessibility = nullptr;
        const DesktopScreens* screens = nullptr;
    };

    explicit WindowTargeting(Services services) : services_(services) {}

    // The window to zoom: the front-most eligible window under the point (the
    // pointer when none is given) when preferUnderCursor, else the front-most one
    // of the preferred (or frontmost) application, else the front-most of any.
    std::optional<TargetWindowInfo> findTargetWindow(bool preferUnderCursor,
                                                     std::optional<std::int32_t> preferredPID,
                                                     std::optional<Point> atPoint) const;

    // The process owning the window under the point, for routing clicks. Floating
    // panels (layers up to 20) count here.
    std::optional<std::int32_t> findPIDUnderGlobalPoint(Point globalPoint) const;

    // On-screen windows of the companion overlay, which stay usable above the stage.
    std::vector<Rect> visibleAmbientGlobalRects() const;

    // Audio workstations and plug-in hosts, by a case-insensitive name fragment.
    static bool isDAWOrPluginHost(std::string_view ownerName);

    std::optional<Rect> axBounds(WindowElement window) const;
    std::optional<Rect> currentGlobalFrame(WindowElement window) const;

    // Asks for the window's frame to become the rectangle and returns at once;
    // the window settles later (see DesktopAccessibility::setFrame). Frame
    // writes are carried out in the order they were asked for, so a restore asked
    // for during a zoom lands after it.
    void setWindowGlobalFrame(WindowElement window, const Rect& frame,
                              DesktopAccessibility::FrameCompletion completion = {}) const;

    // Activates the owning application, then raises the window itself.
    void raiseWindow(const TargetWindowInfo& target) const;

private:
    std::vector<WindowListEntry> windowList() const;
    std::optional<std::int32_t> ownPID() const;
    Point pointer() const;

    Services services_;
};

}  // namespace vistrel

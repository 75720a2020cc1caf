/*
 * Does window targeting on the services held in services_, any of which may be null, instead of
 * asking a global platform. findTargetWindow() takes a fresh window list, reduces it to
 * candidates, chooses one and, where accessibility is permitted, attaches the matching
 * accessibility window. The resulting TargetWindowInfo can then be given to raiseWindow(), and its
 * axWindow to the frame methods. Window list order decides between overlapping windows, so it has
 * to run front to back.
 */
#include "geometry/WindowTargeting.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <string>

#include "geometry/DesktopCoords.hpp"
#include "platform/DesktopAccessibility.hpp"
#include "platform/DesktopApplications.hpp"
#include "platform/DesktopWindows.hpp"
#include "platform/DesktopScreens.hpp"

namespace vistrel {

namespace {

// Owners whose windows are never targets: desktop furniture, this process and
// the companion overlay.
constexpr std::array<std::string_view, 10> kIgnoredOwners{
    "Dock",      "Window Server",  "WindowManager", "Control Center", "Notification Center",
    "Spotlight", "SystemUIServer", "Vistrel",       "Revavod",        "screencaptureui"};

constexpr std::array<std::string_view, 14> kDawProcessHints{
    "Pro Tools", "Ableton Live", "Live",     "Logic Pro", "REAPER",           "Cubase", "Nuendo",
    "Studio One", "MainStage",   "Kontakt", "Maschine",  "AUHostingService", "Reason", "Bitwig"};

constexpr std::string_view kAmbientOwner = "Revavod";
// The two layer limits differ on purpose of use: up to 12 for a window to zoom, up to 20 for a
// window that may receive a click. Both ranges start at 0 and include their upper end.
constexpr int kMaxTargetLayer = 12;
constexpr int kMaxClickThroughLayer = 20;
constexpr double kMinTargetWidth = 90;
constexpr double kMinTargetHeight = 60;
constexpr double kMinVisibleAlpha = 0.05;
// These allow for small differences between the frame in the window list and the one accessibility
// reports for the same window.
constexpr double kMatchPositionSlack = 12;
constexpr double kMatchSizeSlack = 20;

// A window-list entry that passed every targeting rule.
struct RawWin {
    std::uint32_t wid = 0;
    std::int32_t pid = 0;
    std::string owner;
    std::string title;
    Rect bounds;
    int layer = 0;
};

bool isIgnoredOwner(std::string_view owner) {
    return std::find(kIgnoredOwners.begin(), kIgnoredOwners.end(), owner) != kIgnoredOwners.end();
}

// An entry without an alpha stays visible; one at or below 0.05 is treated as hidden.
bool isVisibleEnough(const WindowListEntry& entry) {
    return !entry.alpha || *entry.alpha > kMinVisibleAlpha;
}

// Applies the targeting rules to one entry and copies what is needed, so the result does not
// depend on the list's lifetime. Entries lacking a pid, window number, layer or bounds are dropped
// because those values are dereferenced at the end; absent names only become empty strings.
std::optional<RawWin> asCandidate(const WindowListEntry& e, std::optional<std::int32_t> self) {
    if (!e.ownerPID || (self && *e.ownerPID == *self)) return std::nullopt;
    if (!e.windowNumber) return std::nullopt;
    if (!e.layer || *e.layer < 0 || *e.layer > kMaxTargetLayer) return std::nullopt;
    if (!e.bounds || e.bounds->width() < kMinTargetWidth || e.bounds->height() < kMinTargetHeight) {
        return std::nullopt;
    }
    const std::string owner = e.ownerName.value_or("");
    if (isIgnoredOwner(owner)) return std::nullopt;
    if (!isVisibleEnough(e)) return std::nullopt;
    return RawWin{*e.windowNumber, *e.ownerPID, owner, e.windowName.value_or(""), *e.bounds, *e.layer};
}

// Keeps the order of the window list, which chooseCandidate() relies on when it takes the first
// hit as the front-most.
std::vector<RawWin> candidates(const std::vector<WindowListEntry>& windows, std::optional<std::int32_t> self) {
    std::vector<RawWin> result;
    for (const auto& entry : windows) {
        if (auto raw = asCandidate(entry, self)) result.push_back(std::move(*raw));
    }
    return result;
}

std::optional<RawWin> chooseCandidate(const std::vector<RawWin>& list, bool preferUnderCursor,
                                      std::optional<std::int32_t> preferredPID, Point reference,
                                      const DesktopApplications* apps) {
    if (list.empty()) return std::nullopt;
    if (preferUnderCursor) {
        for (const auto& c : list) {
            // Returns the first hit even if preferredPID names another process: the pointer
            // outranks the process when preferUnderCursor is set.
            if (c.bounds.contains(reference)) return c;
        }
    }
    std::optional<std::int32_t> pid = preferredPID;
    // The frontmost application is asked only when the caller named no process; with neither
    // known, the first candidate is taken.
    if (!pid && apps) {
        if (auto front = apps->frontmostApplication()) pid = front->pid;
    }
    const std::optional<std::int32_t> self = apps ? std::optional<std::int32_t>(apps->ownPID()) : std::nullopt;
    // An unknown self never equals a known pid, so the search by process still runs without an
    // applications service.
    if (!pid || pid == self) return list.front();
    for (const auto& c : list) {
        if (c.pid == *pid) return c;
    }
    // The process has no eligible window, for example because its only one is smaller than 90 by
    // 60, so the front-most candidate of any process stands in.
    return list.front();
}

// Position and size are compared separately. A frame at (100, 100) sized 800 by 600 matches one at
// (108, 95) sized 810 by 600, since 8 and 5 are below 12 and 10 is below 20.
bool matches(const Rect& ax, const Rect& candidate) {
    return std::abs(ax.minX() - candidate.minX()) < kMatchPositionSlack &&
           std::abs(ax.minY() - candidate.minY()) < kMatchPositionSlack &&
           std::abs(ax.width() - candidate.width()) < kMatchSizeSlack &&
           std::abs(ax.height() - candidate.height()) < kMatchSizeSlack;
}

// The accessibility window that is the candidate: the first (focused first)
// whose frame is within a few points of it, else the focused or first window.
std::optional<WindowElement> matchAccessibilityWindow(const WindowTargeting& targeting, const DesktopAccessibility& ax,
                                                      const RawWin& c) {
    std::vector<WindowElement> windows = ax.windowsOfApplication(c.pid);
    // The focused window goes to the front so that it is tested first and also serves as the
    // fallback when no frame matches.
    if (auto focused = ax.focusedWindowOfApplication(c.pid)) windows.insert(windows.begin(), *focused);
    for (const auto& w : windows) {
        // A window whose frame cannot be read is passed over here, yet it can still be returned by
        // the fallback.
        if (auto frame = targeting.axBounds(w); frame && matches(*frame, c.bounds)) return w;
    }
    if (!windows.empty()) return windows.front();
    return std::nullopt;
}

// Going through unsigned char keeps bytes above 127 within the range std::tolower accepts.
char lowerAscii(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool containsIgnoringCase(std::string_view haystack, std::string_view needle) {
    auto it = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                          [](char a, char b) { return lowerAscii(a) == lowerAscii(b); });
    return it != haystack.end();
}

}  // namespace

// A missing windows service gives an empty list, so the searches built on it find nothing instead
// of failing.
std::vector<WindowListEntry> WindowTargeting::windowList() const {
    return services_.windows ? services_.windows->onScreenWindows() : std::vector<WindowListEntry>{};
}

std::optional<std::int32_t> WindowTargeting::ownPID() const {
    if (!services_.applications) return std::nullopt;
    return services_.applications->ownPID();
}

// Without screens there is no height to flip by, so the top-left origin is used as the pointer
// position.
Point WindowTargeting::pointer() const {
    return services_.screens ? DesktopCoords::mouseGlobalPoint(*services_.screens) : Point{};
}

std::optional<TargetWindowInfo> WindowTargeting::findTargetWindow(bool preferUnderCursor,
                                                                  std::optional<std::int32_t> preferredPID,
                                                                  std::optional<Point> atPoint) const {
    const Point reference = atPoint ? *atPoint : pointer();
    // The window list is read once for the whole choice, so the pointer and process steps judge
    // the same snapshot.
    const auto chosen = chooseCandidate(candidates(windowList(), ownPID()), preferUnderCursor, preferredPID,
                                        reference, services_.applications);
    if (!chosen) return std::nullopt;

    TargetWindowInfo info{chosen->wid, chosen->pid, chosen->owner, chosen->title, chosen->bounds, chosen->layer,
                          std::nullopt, false};
    DesktopAccessibility* ax = services_.accessibility;
    // The permission check comes before any accessibility query; when it fails, the window is
    // still reported, but without a handle to control it.
    if (ax && ax->isProcessTrusted()) {
        info.axWindow = matchAccessibilityWindow(*this, *ax, *chosen);
        if (info.axWindow) info.isResizable = ax->isSizeSettable(*info.axWindow).value_or(false);
    }
    return info;
}

// Returns the first entry in list order that passes the checks. Unlike targeting, this sets no
// minimum size and needs no window number, so a small panel can receive the click.
std::optional<std::int32_t> WindowTargeting::findPIDUnderGlobalPoint(Point globalPoint) const {
    const auto self = ownPID();
    for (const auto& e : windowList()) {
        if (!e.ownerPID || (self && *e.ownerPID == *self)) continue;
        if (!e.layer || *e.layer < 0 || *e.layer > kMaxClickThroughLayer) continue;
        if (!e.bounds || !e.bounds->contains(globalPoint)) continue;
        if (isIgnoredOwner(e.ownerName.value_or(""))) continue;
        if (!isVisibleEnough(e)) continue;
        return *e.ownerPID;
    }
    return std::nullopt;
}

std::vector<Rect> WindowTargeting::visibleAmbientGlobalRects() const {
    std::vector<Rect> rects;
    for (const auto& e : windowList()) {
        // An entry with no owner name compares unequal to the constant and is skipped.
        if (e.ownerName != kAmbientOwner) continue;
        if (!e.alpha || *e.alpha <= kMinVisibleAlpha) continue;
        if (!e.bounds || e.bounds->width() < 60 || e.bounds->height() < 40) continue;
        rects.push_back(*e.bounds);
    }
    return rects;
}

bool WindowTargeting::isDAWOrPluginHost(std::string_view ownerName) {
    // One matching fragment is enough; an empty owner name matches none of them.
    return std::any_of(kDawProcessHints.begin(), kDawProcessHints.end(),
                       [&](std::string_view hint) { return containsIgnoringCase(ownerName, hint); });
}

std::optional<Rect> WindowTargeting::axBounds(WindowElement window) const {
    const DesktopAccessibility* ax = services_.accessibility;
    if (!ax) return std::nullopt;
    const auto position = ax->position(window);
    const auto size = ax->size(window);
    if (!position || !size) return std::nullopt;
    return Rect{*position, *size};
}

std::optional<Rect> WindowTargeting::currentGlobalFrame(WindowElement window) const { return axBounds(window); }

void WindowTargeting::setWindowGlobalFrame(WindowElement window, const Rect& frame,
                                           DesktopAccessibility::FrameCompletion completion) const {
    DesktopAccessibility* ax = services_.accessibility;
    if (!ax) {
        // Reports failure at once, from inside this call, when nothing can carry out the move; an
        // empty completion must not be called.
        if (completion) completion(false);
        return;
    }
    ax->setFrame(window, frame, std::move(completion));
}

void WindowTargeting::raiseWindow(const TargetWindowInfo& target) const {
    // The application is activated before its window is raised, and either step is skipped on its
    // own when its service is absent.
    if (services_.applications) services_.applications->activate(target.pid);
    if (target.axWindow) {
        if (DesktopAccessibility* ax = services_.accessibility) ax->raise(*target.axWindow);
    }
}

}  // namespace vistrel


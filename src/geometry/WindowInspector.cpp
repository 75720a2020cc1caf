/*
 * Picks the window a zoom should act on from the platform's window list, and reads, moves and
 * raises windows through accessibility. A search filters the list entries into RawWin candidates,
 * chooses one by pointer position or process, then looks for the accessibility window whose frame
 * agrees with it. The services come from Platform::current() at the time of use and may be null,
 * in which case the functions give an empty result, report failure or skip that step. Choices rely
 * on the window list being ordered front to back.
 */
#include "geometry/WindowInspector.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <string>

#include "geometry/DesktopCoords.hpp"
#include "platform/DesktopAccessibility.hpp"
#include "platform/DesktopApplications.hpp"
#include "platform/DesktopWindows.hpp"
#include "platform/Platform.hpp"

namespace vistrel::WindowInspector {

namespace {

// Owners whose windows are never targets: desktop furniture, this process and
// the companion overlay.
constexpr std::array<std::string_view, 10> kIgnoredOwners{
    "Dock",      "Window Server",  "WindowManager", "Control Center", "Notification Center",
    "Spotlight", "SystemUIServer", "Vistrel",       "Revavod",        "screencaptureui"};

// Fragments looked for anywhere in an owner name, ignoring case, so "REAPER" also matches a longer
// name such as "reaper64".
constexpr std::array<std::string_view, 14> kDawProcessHints{
    "Pro Tools", "Ableton Live", "Live",     "Logic Pro", "REAPER",           "Cubase", "Nuendo",
    "Studio One", "MainStage",   "Kontakt", "Maschine",  "AUHostingService", "Reason", "Bitwig"};

constexpr std::string_view kAmbientOwner = "Revavod";
// Targets may sit on layers 0 to 12, while click routing goes up to 20; a panel on layer 15 can
// receive a click but is not zoomed.
constexpr int kMaxTargetLayer = 12;
constexpr int kMaxClickThroughLayer = 20;
constexpr double kMinTargetWidth = 90;
constexpr double kMinTargetHeight = 60;
constexpr double kMinVisibleAlpha = 0.05;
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

std::vector<WindowListEntry> windowList() {
    const DesktopWindows* windows = Platform::current().windows;
    return windows ? windows->onScreenWindows() : std::vector<WindowListEntry>{};
}

// An empty result means the process cannot be identified; callers then skip the check for their
// own windows by pid.
std::optional<std::int32_t> ownPID() {
    const DesktopApplications* apps = Platform::current().applications;
    if (!apps) return std::nullopt;
    return apps->ownPID();
}

bool isIgnoredOwner(std::string_view owner) {
    return std::find(kIgnoredOwners.begin(), kIgnoredOwners.end(), owner) != kIgnoredOwners.end();
}

// An entry without an alpha stays visible; one at or below 0.05 is treated as hidden.
bool isVisibleEnough(const WindowListEntry& entry) {
    return !entry.alpha || *entry.alpha > kMinVisibleAlpha;
}

// Turns an entry into a candidate or rejects it. A missing pid, window number, layer or bounds
// rejects the entry, while a missing owner or window name becomes an empty string and a missing
// alpha counts as visible. The size limits are inclusive: 90 by 60 passes, 89 by 60 does not.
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

std::vector<RawWin> candidates() {
    const auto self = ownPID();
    std::vector<RawWin> result;
    for (const auto& entry : windowList()) {
        if (auto raw = asCandidate(entry, self)) result.push_back(std::move(*raw));
    }
    return result;
}

// Tries the pointer first if asked, then the preferred or frontmost process, then the first entry.
// A pointer that hits no candidate falls through to the later steps, so a non-empty list gives a
// result.
std::optional<RawWin> chooseCandidate(const std::vector<RawWin>& list, bool preferUnderCursor,
                                      std::optional<std::int32_t> preferredPID, Point reference) {
    if (list.empty()) return std::nullopt;
    if (preferUnderCursor) {
        for (const auto& c : list) {
            if (c.bounds.contains(reference)) return c;
        }
    }
    std::optional<std::int32_t> pid = preferredPID;
    if (!pid) {
        const DesktopApplications* apps = Platform::current().applications;
        if (apps) {
            if (auto front = apps->frontmostApplication()) pid = front->pid;
        }
    }
    // Candidates exclude this process when its pid is known, so searching for its own pid could
    // find nothing; the first candidate is used directly.
    if (!pid || *pid == ownPID()) return list.front();
    for (const auto& c : list) {
        if (c.pid == *pid) return c;
    }
    return list.front();
}

// All four differences must be strictly below their limits: a window shifted by 11 still matches,
// one shifted by 12 does not.
bool matches(const Rect& ax, const Rect& candidate) {
    return std::abs(ax.minX() - candidate.minX()) < kMatchPositionSlack &&
           std::abs(ax.minY() - candidate.minY()) < kMatchPositionSlack &&
           std::abs(ax.width() - candidate.width()) < kMatchSizeSlack &&
           std::abs(ax.height() - candidate.height()) < kMatchSizeSlack;
}

// The accessibility window that is the candidate: the first (focused first)
// whose frame is within a few points of it, else the focused or first window.
std::optional<WindowElement> matchAccessibilityWindow(const DesktopAccessibility& ax, const RawWin& c) {
    std::vector<WindowElement> windows = ax.windowsOfApplication(c.pid);
    // Putting the focused window first lets it win when several windows share nearly the same
    // frame, and makes it the fallback below. It may then appear twice in the list, which does not
    // change a first-match search.
    if (auto focused = ax.focusedWindowOfApplication(c.pid)) windows.insert(windows.begin(), *focused);
    for (const auto& w : windows) {
        if (auto frame = axBounds(w); frame && matches(*frame, c.bounds)) return w;
    }
    if (!windows.empty()) return windows.front();
    return std::nullopt;
}

// The cast matters because std::tolower is undefined for negative values other than EOF, which a
// signed char can hold for non-ASCII bytes.
char lowerAscii(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool containsIgnoringCase(std::string_view haystack, std::string_view needle) {
    auto it = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                          [](char a, char b) { return lowerAscii(a) == lowerAscii(b); });
    return it != haystack.end();
}

DesktopAccessibility* accessibility() { return Platform::current().accessibility; }

}  // namespace

std::optional<TargetWindowInfo> findTargetWindow(bool preferUnderCursor, std::optional<std::int32_t> preferredPID,
                                                 std::optional<Point> atPoint) {
    const Point reference = atPoint ? *atPoint : DesktopCoords::mouseGlobalPoint();
    const auto chosen = chooseCandidate(candidates(), preferUnderCursor, preferredPID, reference);
    if (!chosen) return std::nullopt;

    TargetWindowInfo info{chosen->wid, chosen->pid, chosen->owner, chosen->title, chosen->bounds, chosen->layer,
                          std::nullopt, false};
    DesktopAccessibility* ax = accessibility();
    // Without accessibility permission the target is still returned, with no axWindow and
    // isResizable left false. An unreadable answer about the size also counts as not resizable.
    if (ax && ax->isProcessTrusted()) {
        info.axWindow = matchAccessibilityWindow(*ax, *chosen);
        if (info.axWindow) info.isResizable = ax->isSizeSettable(*info.axWindow).value_or(false);
    }
    return info;
}

std::optional<std::int32_t> findPIDUnderGlobalPoint(Point globalPoint) {
    const auto self = ownPID();
    for (const auto& e : windowList()) {
        if (!e.ownerPID || (self && *e.ownerPID == *self)) continue;
        if (!e.layer || *e.layer < 0 || *e.layer > kMaxClickThroughLayer) continue;
        if (!e.bounds || !e.bounds->contains(globalPoint)) continue;
        // An ignored owner's window is skipped rather than ending the search, so the click goes to
        // the next window beneath it.
        if (isIgnoredOwner(e.ownerName.value_or(""))) continue;
        if (!isVisibleEnough(e)) continue;
        return *e.ownerPID;
    }
    return std::nullopt;
}

std::vector<Rect> visibleAmbientGlobalRects() {
    std::vector<Rect> rects;
    for (const auto& e : windowList()) {
        if (e.ownerName != kAmbientOwner) continue;
        // Stricter than isVisibleEnough(): an entry without an alpha is left out here.
        if (!e.alpha || *e.alpha <= kMinVisibleAlpha) continue;
        if (!e.bounds || e.bounds->width() < 60 || e.bounds->height() < 40) continue;
        rects.push_back(*e.bounds);
    }
    return rects;
}

bool isDAWOrPluginHost(std::string_view ownerName) {
    return std::any_of(kDawProcessHints.begin(), kDawProcessHints.end(),
                       [&](std::string_view hint) { return containsIgnoringCase(ownerName, hint); });
}

std::optional<Rect> axBounds(WindowElement window) {
    const DesktopAccessibility* ax = accessibility();
    if (!ax) return std::nullopt;
    const auto position = ax->position(window);
    const auto size = ax->size(window);
    // Both halves must be readable; a position without a size gives no rectangle.
    if (!position || !size) return std::nullopt;
    return Rect{*position, *size};
}

std::optional<Rect> currentGlobalFrame(WindowElement window) { return axBounds(window); }

void setWindowGlobalFrame(WindowElement window, const Rect& frame, DesktopAccessibility::FrameCompletion completion) {
    DesktopAccessibility* ax = accessibility();
    if (!ax) {
        // With no accessibility service the completion runs before this function returns, so
        // callers must be ready for an immediate false.
        if (completion) completion(false);
        return;
    }
    ax->setFrame(window, frame, std::move(completion));
}

void raiseWindow(const TargetWindowInfo& target) {
    // Activation goes by pid and needs no accessibility handle, so a target without an axWindow
    // still has its application activated.
    if (DesktopApplications* apps = Platform::current().applications) apps->activate(target.pid);
    if (target.axWindow) {
        if (DesktopAccessibility* ax = accessibility()) ax->raise(*target.axWindow);
    }
}

}  // namespace vistrel::WindowInspector


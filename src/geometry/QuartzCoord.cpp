/*
 * Converts between Quartz and Cocoa coordinates and looks up screens, with each operation offered
 * in two forms. The forms taking a DesktopScreens or a height do the arithmetic; the shorter ones
 * fill in that argument from installedScreens(). Nothing is cached between calls, so a change of
 * screens shows up in the next result.
 */
#include "geometry/QuartzCoord.hpp"

#include "platform/DesktopScreens.hpp"
#include "platform/Platform.hpp"

namespace vistrel::QuartzCoord {

namespace {

constexpr double kHeadlessScreenHeight = 900.0;

// A desktop with no screens, for a process that runs before (or without) any
// platform being installed.
class NoScreens final : public DesktopScreens {
public:
    std::vector<ScreenInfo> screens() const override { return {}; }
    std::optional<ScreenInfo> mainScreen() const override { return std::nullopt; }
    Point mouseLocation() const override { return {}; }
    std::uint32_t mainDisplayID() const override { return 0; }
};

// The platform is asked again on each call, so one installed later takes over from the empty
// desktop.
const DesktopScreens& installedScreens() {
    static const NoScreens none;
    const DesktopScreens* installed = Platform::current().screens;
    return installed ? *installed : none;
}

}  // namespace

double primaryScreenHeight(const DesktopScreens& desktop) {
    const auto list = desktop.screens();
    if (!list.empty()) return list.front().frame.height();
    if (const auto main = desktop.mainScreen()) return main->frame.height();
    return kHeadlessScreenHeight;
}

double primaryScreenHeight() { return primaryScreenHeight(installedScreens()); }

Point mouseQuartzPoint(const DesktopScreens& desktop) {
    const Point cocoa = desktop.mouseLocation();
    // Only y is flipped; on a 900 high primary screen, a Cocoa y of 250 becomes 650.
    return {cocoa.x, primaryScreenHeight(desktop) - cocoa.y};
}

Point mouseQuartzPoint() { return mouseQuartzPoint(installedScreens()); }

Rect quartzRectFromCocoa(const Rect& cocoa, double primaryHeight) {
    // Uses maxY because the top edge in Cocoa space is the origin edge in Quartz space; flipping
    // minY would place the rectangle one height too low.
    return {cocoa.minX(), primaryHeight - cocoa.maxY(), cocoa.width(), cocoa.height()};
}

Rect quartzRectFromCocoa(const Rect& cocoa) {
    return quartzRectFromCocoa(cocoa, primaryScreenHeight());
}

Rect cocoaRectFromQuartz(const Rect& quartz, double primaryHeight) {
    // Flipping twice restores the input: at height 900, y 100 with height 200 becomes 600, then
    // 900 - 800 = 100.
    return quartzRectFromCocoa(quartz, primaryHeight);
}

Rect cocoaRectFromQuartz(const Rect& quartz) {
    return quartzRectFromCocoa(quartz, primaryScreenHeight());
}

std::optional<ScreenInfo> screenContaining(Point quartzPoint, const DesktopScreens& desktop) {
    const auto list = desktop.screens();
    const double primaryHeight = primaryScreenHeight(desktop);
    for (const auto& screen : list) {
        // Screen frames come in Cocoa space, so they are flipped before being tested against the
        // Quartz point.
        if (quartzRectFromCocoa(screen.frame, primaryHeight).contains(quartzPoint)) {
            return screen;
        }
    }
    // Reached when the point lies on no screen, such as in a gap between displays of different
    // sizes.
    if (auto main = desktop.mainScreen()) return main;
    if (!list.empty()) return list.front();
    return std::nullopt;
}

std::optional<ScreenInfo> screenContaining(Point quartzPoint) {
    return screenContaining(quartzPoint, installedScreens());
}

std::optional<ScreenInfo> screenContaining(const Rect& quartzRect, const DesktopScreens& desktop) {
    return screenContaining(quartzRect.center(), desktop);
}

std::optional<ScreenInfo> screenContaining(const Rect& quartzRect) {
    return screenContaining(quartzRect.center(), installedScreens());
}

std::uint32_t displayID(const ScreenInfo& screen, const DesktopScreens& desktop) {
    return screen.displayNumber.value_or(desktop.mainDisplayID());
}

std::uint32_t displayID(const ScreenInfo& screen) { return displayID(screen, installedScreens()); }

}  // namespace vistrel::QuartzCoord

#include "geometry/DesktopCoords.hpp"

#include "platform/DesktopScreens.hpp"
#include "platform/Platform.hpp"

namespace vistrel::DesktopCoords {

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

Point mouseGlobalPoint(const DesktopScreens& desktop) {
    const Point bottomLeft = desktop.mouseLocation();
    return {bottomLeft.x, primaryScreenHeight(desktop) - bottomLeft.y};
}

Point mouseGlobalPoint() { return mouseGlobalPoint(installedScreens()); }

Rect globalRectFromBottomLeft(const Rect& bottomLeft, double primaryHeight) {
    return {bottomLeft.minX(), primaryHeight - bottomLeft.maxY(), bottomLeft.width(), bottomLeft.height()};
}

Rect globalRectFromBottomLeft(const Rect& bottomLeft) {
    return globalRectFromBottomLeft(bottomLeft, primaryScreenHeight());
}

Rect bottomLeftRectFromGlobal(const Rect& topLeft, double primaryHeight) {
    return globalRectFromBottomLeft(topLeft, primaryHeight);
}

Rect bottomLeftRectFromGlobal(const Rect& topLeft) {
    return globalRectFromBottomLeft(topLeft, primaryScreenHeight());
}

std::optional<ScreenInfo> screenContaining(Point globalPoint, const DesktopScreens& desktop) {
    const auto list = desktop.screens();
    const double primaryHeight = primaryScreenHeight(desktop);
    for (const auto& screen : list) {
        if (globalRectFromBottomLeft(screen.frame, primaryHeight).contains(globalPoint)) {
            return screen;
        }
    }
    if (auto main = desktop.mainScreen()) return main;
    if (!list.empty()) return list.front();
    return std::nullopt;
}

std::optional<ScreenInfo> screenContaining(Point globalPoint) {
    return screenContaining(globalPoint, installedScreens());
}

std::optional<ScreenInfo> screenContaining(const Rect& globalRect, const DesktopScreens& desktop) {
    return screenContaining(globalRect.center(), desktop);
}

std::optional<ScreenInfo> screenContaining(const Rect& globalRect) {
    return screenContaining(globalRect.center(), installedScreens());
}

std::uint32_t displayID(const ScreenInfo& screen, const DesktopScreens& desktop) {
    return screen.displayNumber.value_or(desktop.mainDisplayID());
}

std::uint32_t displayID(const ScreenInfo& screen) { return displayID(screen, installedScreens()); }

}  // namespace vistrel::DesktopCoords

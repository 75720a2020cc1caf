/*
 * Flips points and rectangles between the y-up and y-down desktop spaces and finds the screen
 * under a point, asking only the DesktopScreens passed in. primaryScreenHeight() supplies the
 * height that the pointer and screen lookups flip by, so their results can be compared with each
 * other.
 */
#include "geometry/DesktopCoords.hpp"

#include "platform/DesktopScreens.hpp"

namespace vistrel::DesktopCoords {

namespace {

constexpr double kHeadlessScreenHeight = 900.0;

class NoScreens final : public DesktopScreens {
public:
    std::vector<ScreenInfo> screens() const override { return {}; }
    std::optional<ScreenInfo> mainScreen() const override { return std::nullopt; }
    Point mouseLocation() const override { return {}; }
    std::uint32_t mainDisplayID() const override { return 0; }
};

}  // namespace

const DesktopScreens& noScreens() {
    // The function-local static lives until the program ends, so callers may keep the returned
    // reference.
    static const NoScreens none;
    return none;
}

const DesktopScreens& orNoScreens(const DesktopScreens* screens) { return screens ? *screens : noScreens(); }

double primaryScreenHeight(const DesktopScreens& desktop) {
    const auto list = desktop.screens();
    // The first screen in the list counts as the primary one, so the order of screens() matters.
    if (!list.empty()) return list.front().frame.height();
    if (const auto main = desktop.mainScreen()) return main->frame.height();
    return kHeadlessScreenHeight;
}

Point mouseGlobalPoint(const DesktopScreens& desktop) {
    const Point bottomLeft = desktop.mouseLocation();
    // With a height of 900, a pointer 100 above the bottom edge becomes y = 800.
    return {bottomLeft.x, primaryScreenHeight(desktop) - bottomLeft.y};
}

Rect globalRectFromBottomLeft(const Rect& bottomLeft, double primaryHeight) {
    // The upper edge in y-up space is maxY, and it becomes the new minY: y 100 with height 200 on
    // a 900 screen gives 900 - 300 = 600.
    return {bottomLeft.minX(), primaryHeight - bottomLeft.maxY(), bottomLeft.width(), bottomLeft.height()};
}

Rect bottomLeftRectFromGlobal(const Rect& topLeft, double primaryHeight) {
    return globalRectFromBottomLeft(topLeft, primaryHeight);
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

std::optional<ScreenInfo> screenContaining(const Rect& globalRect, const DesktopScreens& desktop) {
    return screenContaining(globalRect.center(), desktop);
}

std::uint32_t displayID(const ScreenInfo& screen, const DesktopScreens& desktop) {
    return screen.displayNumber.value_or(desktop.mainDisplayID());
}

}  // namespace vistrel::DesktopCoords

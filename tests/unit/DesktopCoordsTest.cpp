/*
 * Checks the conversion between the desktop's bottom-left coordinates, y upwards, and global
 * top-left coordinates, y downwards, and the search for the screen that holds a point or
 * rectangle. Both conversions flip around the height of the primary screen, whichever screen the
 * rectangle is on. Each test first sets up the screens of a fake desktop and then asks
 * DesktopCoords, which falls back to the main screen, then to the first screen, and without either
 * to a fixed height.
 */
#include <gtest/gtest.h>

#include "FakeDesktop.hpp"
#include "geometry/DesktopCoords.hpp"
#include "platform/DesktopScreens.hpp"

namespace vistrel {
namespace {

using testing::FakeDesktop;

class DesktopCoordsTest : public ::testing::Test {
protected:
    // Asked anew on each call, so the screens have to be set before it is used.
    double primaryHeight() const { return DesktopCoords::primaryScreenHeight(desktop); }

    FakeDesktop desktop;
};

TEST_F(DesktopCoordsTest, BottomLeftAndTopLeftFlipAroundThePrimaryHeight) {
    desktop.setScreens({FakeDesktop::screen(2560, 1440)});
    // The rectangle's top edge is what gets flipped, not its origin: 1440 - (0 + 50) = 1390.
    EXPECT_EQ(DesktopCoords::globalRectFromBottomLeft(Rect{0, 0, 100, 50}, primaryHeight()), (Rect{0, 1390, 100, 50}));
    EXPECT_EQ(DesktopCoords::bottomLeftRectFromGlobal(Rect{0, 1390, 100, 50}, primaryHeight()), (Rect{0, 0, 100, 50}));
}

TEST_F(DesktopCoordsTest, ScreenAbovePrimaryHasNegativeGlobalYAndUsesPrimaryHeight) {
    const auto primary = FakeDesktop::screen(1920, 1080, 1);
    const auto above = FakeDesktop::screenAt(Rect{0, 1080, 1280, 1024}, 2);
    desktop.setScreens({primary, above});
    EXPECT_EQ(DesktopCoords::primaryScreenHeight(desktop), 1080);
    // 1080 - (1080 + 1024) = -1024. Flipping around this screen's own height of 1024 would give
    // -1080.
    EXPECT_EQ(DesktopCoords::globalRectFromBottomLeft(above.frame, primaryHeight()), (Rect{0, -1024, 1280, 1024}));
    EXPECT_EQ(DesktopCoords::screenContaining(Point{10, -10}, desktop), above);
    EXPECT_EQ(DesktopCoords::screenContaining(Point{10, 0}, desktop), primary);
}

TEST_F(DesktopCoordsTest, ScreenLeftAndBelowPrimary) {
    const auto primary = FakeDesktop::screen(1920, 1080, 1);
    // Its top edge sits 300 points below the primary's bottom edge in bottom-left terms.
    const auto leftBelow = FakeDesktop::screenAt(Rect{-1024, -1068, 1024, 768}, 3);
    desktop.setScreens({primary, leftBelow});
    // The top edge is at -1068 + 768 = -300, so global y is 1080 + 300 = 1380.
    EXPECT_EQ(DesktopCoords::globalRectFromBottomLeft(leftBelow.frame, primaryHeight()),
              (Rect{-1024, 1380, 1024, 768}));
    EXPECT_EQ(DesktopCoords::screenContaining(Point{-1, 1380}, desktop), leftBelow);
    // This screen covers global y 1380 to 2148, so the rectangle lies wholly inside it.
    EXPECT_EQ(DesktopCoords::screenContaining(Rect{-600, 1500, 100, 100}, desktop), leftBelow);
}

struct ContainmentCase {
    const char* name;
    Point topLeft;
    int expectedScreen;  // index into {primary, right}; -1 = main-screen fallback
};

class ScreenContainment : public DesktopCoordsTest, public ::testing::WithParamInterface<ContainmentCase> {};

TEST_P(ScreenContainment, HalfOpenEdgesAndFallback) {
    const auto primary = FakeDesktop::screen(1000, 800, 1);
    const auto right = FakeDesktop::screenAt(Rect{1000, 0, 600, 800}, 2);
    const auto mainScreen = right;  // the focused screen is the right one
    desktop.setScreens({primary, right});
    // The main screen is not the first in the list here, so a fallback that took the first screen
    // would show up as a failure.
    desktop.setMainScreen(mainScreen);
    const auto& c = GetParam();
    const auto found = DesktopCoords::screenContaining(c.topLeft, desktop);
    ASSERT_TRUE(found);
    const ScreenInfo expected = c.expectedScreen == 0 ? primary : right;
    // Cases 1 and -1 both expect the right screen; they differ in that the -1 points lie on no
    // screen at all.
    EXPECT_EQ(*found, c.expectedScreen < 0 ? mainScreen : expected);
}

// A screen owns its left and top edges but not its right and bottom ones. So x 1000 belongs to the
// right screen alone, while x 1600 and y 800 are already outside.
INSTANTIATE_TEST_SUITE_P(
    Table, ScreenContainment,
    ::testing::Values(ContainmentCase{"origin", {0, 0}, 0}, ContainmentCase{"insidePrimary", {999.5, 799.5}, 0},
                      ContainmentCase{"seamGoesToRightScreen", {1000, 10}, 1},
                      ContainmentCase{"rightEdgeOfAllScreensFallsBack", {1600, 10}, -1},
                      ContainmentCase{"bottomEdgeFallsBack", {10, 800}, -1},
                      ContainmentCase{"farAwayFallsBack", {-5000, -5000}, -1}),
    [](const auto& info) { return info.param.name; });

TEST_F(DesktopCoordsTest, PointOnRightEdgeOfOnlyScreenFallsBackToMainScreen) {
    const auto only = FakeDesktop::screen(800, 600);
    desktop.setScreens({only});
    // The screen covers x from 0 up to but not including 800, so this point is on no screen and
    // the fallback answers.
    EXPECT_EQ(DesktopCoords::screenContaining(Point{800, 10}, desktop), only);
    desktop.setMainScreen(std::nullopt);
    // No main screen: the first of the list.
    EXPECT_EQ(DesktopCoords::screenContaining(Point{10, 600}, desktop), only);
}

TEST_F(DesktopCoordsTest, HeadlessDesktop) {
    desktop.setScreens({});
    // The main screen has to go as well, since its height would be used even with an empty list.
    desktop.setMainScreen(std::nullopt);
    EXPECT_EQ(DesktopCoords::primaryScreenHeight(desktop), 900);
    EXPECT_FALSE(DesktopCoords::screenContaining(Point{0, 0}, desktop));
    desktop.setMouseLocation({10, 100});
    // Flipped around the fallback height: 900 - 100 = 800.
    EXPECT_EQ(DesktopCoords::mouseGlobalPoint(desktop), (Point{10, 800}));
}

TEST_F(DesktopCoordsTest, EmptyListUsesMainScreenHeight) {
    desktop.setScreens({});
    desktop.setMainScreen(FakeDesktop::screen(640, 480));
    EXPECT_EQ(DesktopCoords::primaryScreenHeight(desktop), 480);
}

TEST(DesktopCoordsNoScreens, BehavesAsHeadless) {
    const DesktopScreens& none = DesktopCoords::noScreens();
    EXPECT_EQ(DesktopCoords::primaryScreenHeight(none), 900);
    EXPECT_FALSE(DesktopCoords::screenContaining(Rect{0, 0, 10, 10}, none));
}

TEST_F(DesktopCoordsTest, MouseIsFlippedWithPrimaryHeight) {
    desktop.setScreens({FakeDesktop::screen(1920, 1080), FakeDesktop::screenAt(Rect{0, 1080, 800, 2000}, 2)});
    // The pointer is on the upper screen, yet the primary's height counts: 1080 - 1500 = -420. The
    // upper screen's 2000 would give 500.
    desktop.setMouseLocation({300, 1500});
    EXPECT_EQ(DesktopCoords::mouseGlobalPoint(desktop), (Point{300, -420}));
}

TEST_F(DesktopCoordsTest, DisplayIdFallsBackToMainDisplay) {
    desktop.setMainDisplayID(77);
    EXPECT_EQ(DesktopCoords::displayID(FakeDesktop::screen(10, 10, 5), desktop), 5u);
    // A screen without an id of its own gets the main display's.
    EXPECT_EQ(DesktopCoords::displayID(FakeDesktop::screen(10, 10, std::nullopt), desktop), 77u);
}

}  // namespace
}  // namespace vistrel

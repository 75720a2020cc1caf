#include <gtest/gtest.h>

#include "geometry/WindowFit.hpp"

namespace vistrel {
namespace {

struct FitCase {
    const char* name;
    Size wanted;
    Rect available;
    Rect placed;
};

constexpr double kAllow = WindowFit::frameAllowance;

// The controls window's 480 x 700 on screens as the large-text settings leave
// them in device-independent pixels: 1920 x 1080 at 1x, 1280 x 800 at 1x
// (barely taller than the window with its frame), 1280 x 800 at 2x text
// (640 x 400), a panel at the top pushing the area down, and a second screen
// to the right of the first.
const FitCase kFits[] = {
    {"RoomyScreenCentres", {480, 700}, Rect(0, 0, 1920, 1080), Rect(720, 190, 480, 700)},
    {"ScreenJustTallerThanTheFrame", {480, 700}, Rect(0, 0, 1280, 760), Rect(400, 30, 480, 700)},
    {"DoubleTextOn1280x800", {480, 700}, Rect(0, 0, 640, 400), Rect(80, kAllow / 2, 480, 400 - kAllow)},
    {"PanelAtTheTop", {480, 700}, Rect(0, 30, 640, 370), Rect(80, 30 + kAllow / 2, 480, 370 - kAllow)},
    {"SecondScreenToTheRight", {480, 700}, Rect(1920, 0, 640, 400), Rect(2000, kAllow / 2, 480, 400 - kAllow)},
    {"NarrowerThanTheWindow", {480, 700}, Rect(0, 0, 400, 300), Rect(0, kAllow / 2, 400, 300 - kAllow)},
};

TEST(WindowFitTest, TheWindowAndItsTitleBarStayInsideTheAvailableArea) {
    for (const FitCase& c : kFits) {
        SCOPED_TRACE(c.name);
        const Rect placed = WindowFit::place(c.wanted, c.available);
        EXPECT_DOUBLE_EQ(placed.minX(), c.placed.minX());
        EXPECT_DOUBLE_EQ(placed.minY(), c.placed.minY());
        EXPECT_DOUBLE_EQ(placed.size.width, c.placed.size.width);
        EXPECT_DOUBLE_EQ(placed.size.height, c.placed.size.height);
        // Room for the title bar above, and the frame's foot below.
        EXPECT_GE(placed.minY() - kAllow / 2, c.available.minY());
        EXPECT_LE(placed.maxY() + kAllow / 2, c.available.maxY());
    }
}

TEST(WindowFitTest, AnAreaSmallerThanTheFrameGivesNoNegativeSize) {
    const Rect placed = WindowFit::place({480, 700}, Rect(0, 0, 40, 20));
    EXPECT_EQ(placed.size.height, 0.0);
    EXPECT_EQ(placed.size.width, 40.0);
}

}  // namespace
}  // namespace vistrel

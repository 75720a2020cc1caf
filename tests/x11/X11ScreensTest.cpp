/*
 * Checks the screen list, main display and pointer position that the backend reports, against one
 * X server that the whole suite shares. X counts y down from the top left, while the expected
 * values count up from the bottom left of the primary monitor. A test that adds monitors therefore
 * has to take them away again.
 */
#include <gtest/gtest.h>

#include "TestWindow.hpp"
#include "X11SessionFixture.hpp"
#include "x11/X11Screens.hpp"

namespace vistrel::testing {
namespace {

using ScreensTest = X11SessionFixture<XTestSession::WindowManager::openbox>;

TEST_F(ScreensTest, OneMonitorWithTheWorkAreaAsVisibleFrame) {
    TestWindow panel(session(), {"--title", "panel", "--type", "dock", "--geometry", "1920x30+0+0", "--strut-top", "30"});
    ASSERT_NE(panel.window(), 0u);
    auto& screens = desktop().screens();
    std::vector<ScreenInfo> list;
    // The strut takes effect some time after the panel appears, so the list is read again until
    // 1080 - 30 = 1050 shows. The checks below use the last list read.
    ASSERT_TRUE(eventually([&] {
        list = screens.screens();
        return list.size() == 1 && list[0].visibleFrame.height() == 1050;
    }));
    EXPECT_EQ(list[0].frame, Rect(0, 0, 1920, 1080));
    // bottom-left: the panel takes the top, so the visible frame starts at y 0 and ends 30 below the top.
    EXPECT_EQ(list[0].visibleFrame, Rect(0, 0, 1920, 1050));
    ASSERT_TRUE(list[0].displayNumber);
    EXPECT_NE(*list[0].displayNumber, 0u);
    EXPECT_EQ(screens.mainDisplayID(), *list[0].displayNumber);
    EXPECT_EQ(screens.mainScreen(), list[0]);
    EXPECT_DOUBLE_EQ(list[0].backingScale, 1.0);
}

TEST_F(ScreensTest, PointerIsReportedInBottomLeftCoordinates) {
    display().warpPointer(100, 200);
    // The flip is 1080 - y: 200 gives 880, and the bottom row 1079 gives 1, not 0.
    EXPECT_EQ(desktop().screens().mouseLocation(), Point(100, 880));
    display().warpPointer(0, 1079);
    EXPECT_EQ(desktop().screens().mouseLocation(), Point(0, 1));
}

TEST_F(ScreensTest, PrimaryMonitorComesFirstAndSetsTheBottomLeftFlip) {
    // Two monitors on the one virtual screen: a short primary on the right.
    auto xrandr = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "xrandr");
        auto p = ChildProcess::start(args, session().environment(), ChildProcess::Output::discard);
        return p && p->waitForExit(10.0) == 0;
    };
    ASSERT_TRUE(xrandr({"--setmonitor", "VISTREL-LEFT", "960/254x1080/254+0+0", "none"}));
    ASSERT_TRUE(xrandr({"--setmonitor", "*VISTREL-RIGHT", "960/254x540/254+960+0", "none"}));
    const auto list = desktop().screens().screens();
    // Removed before the list is checked, so a failed check leaves no monitors to later tests.
    xrandr({"--delmonitor", "VISTREL-LEFT"});
    xrandr({"--delmonitor", "VISTREL-RIGHT"});
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(list[0].frame, Rect(960, 0, 960, 540));
    bool leftFound = false;
    // The flip uses the primary's height: a top at 0 and a height of 1080 put the bottom at 540 -
    // 1080 = -540.
    for (const auto& s : list) leftFound |= s.frame == Rect(0, -540, 960, 1080);
    EXPECT_TRUE(leftFound) << "the left monitor reaches 540 below the primary's bottom edge";
}

}  // namespace
}  // namespace vistrel::testing

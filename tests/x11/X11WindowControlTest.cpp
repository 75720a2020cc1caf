#include <optional>

#include <gtest/gtest.h>

#include "TestWindow.hpp"
#include "X11SessionFixture.hpp"
#include "x11/X11Applications.hpp"
#include "x11/X11WindowControl.hpp"

namespace vistrel::testing {
namespace {

using WindowControlTest = X11SessionFixture<XTestSession::WindowManager::openbox>;

// Where the window manager really put the frame.
std::optional<Rect> serverFrame(TestDisplay& display, std::uint32_t client) {
    auto frame = display.frameOf(client);
    if (!frame) return std::nullopt;
    auto g = display.outerGeometry(*frame);
    if (!g) return std::nullopt;
    return Rect{double((*g)[0]), double((*g)[1]), double((*g)[2]), double((*g)[3])};
}

// The frame change the native zoom makes: position, size, position again.
void setFrame(DesktopAccessibility& ax, WindowElement w, const Rect& frame) {
    ax.setPosition(w, frame.origin);
    ax.setSize(w, frame.size);
    ax.setPosition(w, frame.origin);
}

bool waitForFrameExtents(ThreadMainQueue& queue, TestDisplay& display, std::uint32_t client) {
    // openbox sets the decoration a moment after mapping; geometry written
    // before that would be computed against a frame without it.
    return queue.runUntil(
        [&] {
            auto frame = serverFrame(display, client);
            return frame && display.frameOf(client) != client && frame->width() > 400;
        },
        5.0);
}

struct FrameCase {
    const char* name;
    Rect frame;
};

TEST_F(WindowControlTest, FrameWritesPlaceTheDecoratedFrameExactly) {
    const FrameCase cases[] = {
        {"moved and enlarged", {200, 150, 640, 480}},
        {"at the origin", {0, 0, 300, 200}},
        {"down right, wide", {1000, 500, 800, 400}},
        {"the targeting minimum", {50, 60, 90, 60}},
    };
    TestWindow window(session(), {"--title", "resizable", "--geometry", "401x301+100+100"});
    ASSERT_NE(window.window(), 0u);
    ASSERT_TRUE(waitForFrameExtents(queue(), display(), window.window()));
    auto& ax = desktop().accessibility();
    const WindowElement w{window.window()};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setFrame(ax, w, c.frame);
        EXPECT_EQ(serverFrame(display(), window.window()), c.frame);
        EXPECT_EQ(ax.position(w), c.frame.origin);
        EXPECT_EQ(ax.size(w), c.frame.size);
    }
}

TEST_F(WindowControlTest, AWindowThatMovesItselfWhenResizedStillEndsWhereAsked) {
    TestWindow window(session(), {"--title", "restless", "--geometry", "402x302+100+100", "--move-on-resize", "37,23"});
    ASSERT_NE(window.window(), 0u);
    ASSERT_TRUE(waitForFrameExtents(queue(), display(), window.window()));
    auto& ax = desktop().accessibility();
    const WindowElement w{window.window()};
    const Rect target{0, 0, 1920, 1080};
    setFrame(ax, w, target);
    EXPECT_EQ(serverFrame(display(), window.window()), target);
    const Rect back{300, 200, 500, 400};
    setFrame(ax, w, back);
    EXPECT_EQ(serverFrame(display(), window.window()), back);
}

TEST_F(WindowControlTest, SizeIsSettableUnlessTheClientFixesIt) {
    TestWindow fixed(session(), {"--title", "fixed", "--fixed"});
    TestWindow free(session(), {"--title", "free"});
    ASSERT_NE(fixed.window(), 0u);
    ASSERT_NE(free.window(), 0u);
    auto& ax = desktop().accessibility();
    EXPECT_EQ(ax.isSizeSettable(WindowElement{fixed.window()}), false);
    EXPECT_EQ(ax.isSizeSettable(WindowElement{free.window()}), true);
    const std::uint32_t gone = fixed.window();
    fixed.close();
    EXPECT_TRUE(eventually([&] { return !ax.isSizeSettable(WindowElement{gone}).has_value(); }));
    EXPECT_FALSE(ax.position(WindowElement{gone}));
    EXPECT_FALSE(ax.setPosition(WindowElement{gone}, {10, 10}));
}

TEST_F(WindowControlTest, ApplicationsAreFoundAndActivatedByProcess) {
    TestWindow back(session(), {"--title", "back app", "--class", "backapp,BackApp"});
    ASSERT_NE(back.window(), 0u);
    ASSERT_TRUE(eventually([&] { return display().activeWindow() == back.window(); }));
    TestWindow front(session(), {"--title", "front app"});
    ASSERT_NE(front.window(), 0u);
    ASSERT_TRUE(eventually([&] { return display().activeWindow() == front.window(); }));

    auto& apps = desktop().applications();
    auto& ax = desktop().accessibility();
    EXPECT_EQ(ax.windowsOfApplication(back.pid()), std::vector<WindowElement>{WindowElement{back.window()}});
    // Not in front, its one window is still the window it would focus.
    EXPECT_EQ(ax.focusedWindowOfApplication(back.pid()), WindowElement{back.window()});
    EXPECT_FALSE(ax.focusedWindowOfApplication(999999));

    ASSERT_TRUE(apps.activate(back.pid()));
    ASSERT_TRUE(eventually([&] { return display().activeWindow() == back.window(); }));
    auto frontmost = apps.frontmostApplication();
    ASSERT_TRUE(frontmost);
    EXPECT_EQ(frontmost->pid, back.pid());
    EXPECT_EQ(frontmost->bundleIdentifier, "backapp");
    EXPECT_EQ(frontmost->name, "BackApp");
    EXPECT_FALSE(apps.activate(999999));
}

TEST_F(WindowControlTest, ActivationsReachObserversOnTheMainThreadOncePerApplication) {
    TestWindow first(session(), {"--title", "first app"});
    ASSERT_NE(first.window(), 0u);
    ASSERT_TRUE(eventually([&] { return display().activeWindow() == first.window(); }));
    TestWindow second(session(), {"--title", "second app"});
    ASSERT_NE(second.window(), 0u);
    ASSERT_TRUE(eventually([&] { return display().activeWindow() == second.window(); }));
    queue().runFor(0.1);

    std::vector<std::int32_t> activated;
    bool offMainThread = false;
    desktop().applications().observeActivations([&](const RunningApplication& app) {
        offMainThread |= !queue().isMainThread();
        activated.push_back(app.pid);
    });
    ASSERT_TRUE(desktop().applications().activate(first.pid()));
    ASSERT_TRUE(eventually([&] { return activated.size() == 1; }));
    EXPECT_EQ(activated.front(), first.pid());
    // Raising the window that is already active is no new activation.
    desktop().accessibility().raise(WindowElement{first.window()});
    queue().runFor(0.2);
    EXPECT_EQ(activated.size(), 1u);
    ASSERT_TRUE(desktop().applications().activate(second.pid()));
    ASSERT_TRUE(eventually([&] { return activated.size() == 2; }));
    EXPECT_EQ(activated.back(), second.pid());
    EXPECT_FALSE(offMainThread);
}

}  // namespace
}  // namespace vistrel::testing

/*
 * Drives real windows under openbox and checks that writing a frame, raising and activating have
 * the effect the X server reports, not just the answer the code under test gives. A typical test
 * maps a TestWindow, waits until openbox has framed it, issues a request through desktop(), then
 * compares the result with what the separate TestDisplay connection reads back. Frame writes
 * answer through a callback, so the test thread has to run the main queue before it can see an
 * answer. Window manager effects arrive later still, and those are polled with eventually.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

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
    // Either lookup can come back empty. An empty result compares unequal to any Rect, so a
    // missing frame fails the caller's EXPECT_EQ with no dereference.
    auto frame = display.frameOf(client);
    if (!frame) return std::nullopt;
    auto g = display.outerGeometry(*frame);
    if (!g) return std::nullopt;
    return Rect{double((*g)[0]), double((*g)[1]), double((*g)[2]), double((*g)[3])};
}

// The frame change the native zoom makes, waited for on the main queue; its
// answer, or nothing when it never came.
std::optional<bool> setFrame(ThreadMainQueue& queue, DesktopAccessibility& ax, WindowElement w, const Rect& frame) {
    // Three outcomes stay apart: true for accepted, false for refused, empty for no answer within
    // 10 seconds. Callers compare with true or false, and an empty optional equals neither, so a
    // lost callback fails the test.
    std::optional<bool> accepted;
    ax.setFrame(w, frame, [&](bool result) { accepted = result; });
    // The callback is delivered through this queue, so the calling thread must run it here; a
    // plain sleep would not let the answer in.
    queue.runUntil([&] { return accepted.has_value(); }, 10.0);
    return accepted;
}

// Call this before the first frame write of a test. It depends on the client being created wider
// than 400, as the 401 to 404 wide windows here are; a 300 wide one would wait out the 5 seconds
// and return false.
bool waitForFrameExtents(ThreadMainQueue& queue, TestDisplay& display, std::uint32_t client) {
    // openbox sets the decoration a moment after mapping; geometry written
    // before that would be computed against a frame without it.
    return queue.runUntil(
        [&] {
            auto frame = serverFrame(display, client);
            // A frame equal to the client means openbox has not put the client inside a frame
            // window of its own yet.
            return frame && display.frameOf(client) != client && frame->width() > 400;
        },
        5.0);
}

// The rectangle is the outer one, decorations included; the name goes into the failure trace.
struct FrameCase {
    const char* name;
    Rect frame;
};

TEST_F(WindowControlTest, FrameWritesPlaceTheDecoratedFrameExactly) {
    // The cases share one window and run in this order, so each starts from the rectangle before
    // it: the last one shrinks 800x400 to 90x60 and moves up and left in the same write.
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
        EXPECT_EQ(setFrame(queue(), ax, w, c.frame), true);
        // The server's outer geometry must equal the request to the pixel. For 640x480 the client
        // itself therefore ends up smaller, by the width of the borders and the title bar.
        EXPECT_EQ(serverFrame(display(), window.window()), c.frame);
        // Reading back must use the same outer rectangle as writing, or a frame saved and written
        // again would drift by the decoration.
        EXPECT_EQ(ax.position(w), c.frame.origin);
        EXPECT_EQ(ax.size(w), c.frame.size);
    }
}

TEST_F(WindowControlTest, AWindowThatMovesItselfWhenResizedStillEndsWhereAsked) {
    // The client answers a resize by moving itself, so a position that was right before the resize
    // can be wrong after it. A frame write has to end with the position correct once that move is
    // over.
    TestWindow window(session(), {"--title", "restless", "--geometry", "402x302+100+100", "--move-on-resize", "37,23"});
    ASSERT_NE(window.window(), 0u);
    ASSERT_TRUE(waitForFrameExtents(queue(), display(), window.window()));
    auto& ax = desktop().accessibility();
    const WindowElement w{window.window()};
    const Rect target{0, 0, 1920, 1080};
    EXPECT_EQ(setFrame(queue(), ax, w, target), true);
    EXPECT_EQ(serverFrame(display(), window.window()), target);
    // The second write shrinks the window where the first enlarged it, so the client's own move is
    // provoked in both directions.
    const Rect back{300, 200, 500, 400};
    EXPECT_EQ(setFrame(queue(), ax, w, back), true);
    EXPECT_EQ(serverFrame(display(), window.window()), back);
}

// A window takes a while to settle after each write; the main thread goes on
// meanwhile, and a restore asked for during a zoom lands after it.
TEST_F(WindowControlTest, FrameWritesLeaveTheMainThreadFreeAndLandInOrder) {
    TestWindow window(session(), {"--title", "busy", "--geometry", "403x303+100+100", "--move-on-resize", "37,23"});
    ASSERT_NE(window.window(), 0u);
    ASSERT_TRUE(waitForFrameExtents(queue(), display(), window.window()));
    auto& ax = desktop().accessibility();
    const WindowElement w{window.window()};
    const Rect zoomed{0, 0, 1920, 1080};
    const Rect restored{300, 200, 500, 400};
    // Both completions and the queued closure append here while runUntil runs them on this thread,
    // so the vector records their real order without a lock.
    std::vector<std::string> order;
    ax.setFrame(w, zoomed, [&](bool accepted) { order.push_back(accepted ? "zoomed" : "zoom refused"); });
    // Queued after the zoom was asked for, yet expected to run before it completes. If the write
    // occupied the main queue while the window settles, "zoomed" would come first.
    queue().async([&] { order.push_back("main thread"); });
    ax.setFrame(w, restored, [&](bool accepted) { order.push_back(accepted ? "restored" : "restore refused"); });
    // The queue has not been run since the first setFrame, so an entry here would mean that a
    // write finished before its call returned.
    EXPECT_TRUE(order.empty()) << "a frame write waited on the caller's thread";
    ASSERT_TRUE(queue().runUntil([&] { return order.size() == 3; }, 10.0));
    EXPECT_EQ(order, (std::vector<std::string>{"main thread", "zoomed", "restored"}));
    // The order of the callbacks alone does not prove the order of the writes; the frame left on
    // the server must be that of the second one.
    EXPECT_EQ(serverFrame(display(), window.window()), restored);
}

// A manager keeps a full-screen window where it is. Some make an undecorated
// window full-screen by themselves once the native zoom has it cover the
// monitor, and then the restore must still put it back.
TEST_F(WindowControlTest, AFullScreenWindowLeavesFullScreenAndGoesWhereAsked) {
    TestWindow window(session(), {"--title", "full", "--geometry", "404x304+100+100"});
    ASSERT_NE(window.window(), 0u);
    ASSERT_TRUE(waitForFrameExtents(queue(), display(), window.window()));
    // Reads the property afresh on each call, so the same lambda serves the wait for full-screen
    // and the check that it has ended.
    const auto isFullScreen = [&] {
        const auto states = display().windowCardinals(window.window(), "_NET_WM_STATE");
        return std::find(states.begin(), states.end(), display().atom("_NET_WM_STATE_FULLSCREEN")) != states.end();
    };
    // As the user's full-screen key does: _NET_WM_STATE add, from an application.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window.window();
    message.type = display().atom("_NET_WM_STATE");
    // Slot 0 is the action, where 1 means add, and slot 3 the source, where 1 means a normal
    // application. Slot 2 would name a second state and stays 0 from the initialiser.
    message.data.data32[0] = 1;
    message.data.data32[1] = display().atom("_NET_WM_STATE_FULLSCREEN");
    message.data.data32[3] = 1;
    // State changes of a mapped window are requested by an event to the root with these masks,
    // which delivers it to the window manager.
    xcb_send_event(display().get(), 0, display().root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    display().sync();
    ASSERT_TRUE(eventually(isFullScreen)) << "the manager did not make the window full-screen";

    const Rect back{300, 200, 500, 400};
    EXPECT_EQ(setFrame(queue(), desktop().accessibility(), WindowElement{window.window()}, back), true);
    // Checked at once, without eventually: when setFrame has answered, the window must already
    // have left full-screen.
    EXPECT_FALSE(isFullScreen());
    EXPECT_EQ(serverFrame(display(), window.window()), back);
}

TEST_F(WindowControlTest, SizeIsSettableUnlessTheClientFixesIt) {
    TestWindow fixed(session(), {"--title", "fixed", "--fixed"});
    TestWindow free(session(), {"--title", "free"});
    ASSERT_NE(fixed.window(), 0u);
    ASSERT_NE(free.window(), 0u);
    auto& ax = desktop().accessibility();
    // The answer is an optional: false means the size is known to be fixed, while empty means the
    // window could not be asked, as after close() below.
    EXPECT_EQ(ax.isSizeSettable(WindowElement{fixed.window()}), false);
    EXPECT_EQ(ax.isSizeSettable(WindowElement{free.window()}), true);
    const std::uint32_t gone = fixed.window();
    fixed.close();
    EXPECT_TRUE(eventually([&] { return !ax.isSizeSettable(WindowElement{gone}).has_value(); }));
    EXPECT_FALSE(ax.position(WindowElement{gone}));
    // A write to a vanished window must still call back, with false. Silence would make the helper
    // return empty after 10 seconds and fail here.
    EXPECT_EQ(setFrame(queue(), ax, WindowElement{gone}, {10, 10, 300, 200}), false);
}

TEST_F(WindowControlTest, ApplicationsAreFoundAndActivatedByProcess) {
    TestWindow back(session(), {"--title", "back app", "--class", "backapp,BackApp"});
    ASSERT_NE(back.window(), 0u);
    // Waiting for each window to become active before mapping the next makes sure that "back app"
    // really is behind when it is queried.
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
    // The two halves of WM_CLASS "backapp,BackApp" map to different fields: the instance to the
    // identifier, the class to the name.
    EXPECT_EQ(frontmost->appIdentifier, "backapp");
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
    // Lets activations caused by mapping the two windows drain before the observer is registered,
    // so they don't enter the count.
    queue().runFor(0.1);

    std::vector<std::int32_t> activated;
    bool offMainThread = false;
    desktop().applications().observeActivations([&](const RunningApplication& app) {
        // Accumulates with |=, so one call on a wrong thread stays recorded whatever later calls
        // do.
        offMainThread |= !queue().isMainThread();
        activated.push_back(app.pid);
    });
    ASSERT_TRUE(desktop().applications().activate(first.pid()));
    ASSERT_TRUE(eventually([&] { return activated.size() == 1; }));
    EXPECT_EQ(activated.front(), first.pid());
    // Raising the window that is already active is no new activation.
    desktop().accessibility().raise(WindowElement{first.window()});
    // There is no event to wait for when nothing should happen, so the queue runs for a fixed time
    // in which a duplicate could arrive.
    queue().runFor(0.2);
    EXPECT_EQ(activated.size(), 1u);
    ASSERT_TRUE(desktop().applications().activate(second.pid()));
    ASSERT_TRUE(eventually([&] { return activated.size() == 2; }));
    // Also catches a late duplicate: were the first application reported again, the second entry
    // would carry its pid.
    EXPECT_EQ(activated.back(), second.pid());
    EXPECT_FALSE(offMainThread);
}

}  // namespace
}  // namespace vistrel::testing

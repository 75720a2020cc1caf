#include <X11/keysym.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "FastKeyRepeat.hpp"
#include "X11SessionFixture.hpp"
#include "platform/KeyboardEvent.hpp"
#include "x11/X11KeyMonitors.hpp"

namespace vistrel::testing {
namespace {

using KeyMonitorsTest = X11SessionFixture<XTestSession::WindowManager::none>;
using Type = KeyboardEvent::Type;

KeyboardEvent flags(std::uint16_t key, std::uint64_t held) { return {Type::flagsChanged, key, held, false}; }
KeyboardEvent down(std::uint16_t key, std::uint64_t held) { return {Type::keyDown, key, held, false}; }

constexpr std::uint16_t kControl = 59;
constexpr std::uint16_t kShift = 56;

TEST_F(KeyMonitorsTest, ObserveModifiersAndKeysWhileAnotherClientGrabsTheKeyboard) {
    auto& monitors = desktop().keyMonitors();
    ASSERT_TRUE(monitors.isObserving());
    std::vector<KeyboardEvent> seen;
    bool offMainThread = false;
    monitors.observeFlagsChanged([&](const KeyboardEvent& e) {
        offMainThread |= !queue().isMainThread();
        seen.push_back(e);
    });
    monitors.observeKeyDown([&](const KeyboardEvent& e) {
        offMainThread |= !queue().isMainThread();
        seen.push_back(e);
    });
    TestDisplay grabber(session().display());
    ASSERT_TRUE(grabber.grabKeyboard());

    // A double tap of Control, then Control-C-Control, then Control+Shift, with NumLock on
    // for the last part (lock keys report nothing).
    display().tap({XK_Control_L});
    display().tap({XK_Control_L});
    display().tap({XK_Control_L, XK_c});
    display().tap({XK_Control_L});
    display().tap({XK_Num_Lock});
    display().tap({XK_Control_L, XK_Shift_L});
    display().tap({XK_Num_Lock});
    const std::vector<KeyboardEvent> expected = {
        flags(kControl, EventFlags::control), flags(kControl, 0),
        flags(kControl, EventFlags::control), flags(kControl, 0),
        flags(kControl, EventFlags::control), down(KeyCode::c, EventFlags::control), flags(kControl, 0),
        flags(kControl, EventFlags::control), flags(kControl, 0),
        flags(kControl, EventFlags::control), flags(kShift, EventFlags::control | EventFlags::shift),
        flags(kShift, EventFlags::control), flags(kControl, 0),
    };
    // Shift alone closes the list: an event seen twice would come before it.
    display().tap({XK_Shift_L});
    const KeyboardEvent closing = flags(kShift, 0);
    ASSERT_TRUE(eventually([&] { return seen.size() >= 2 && seen.back() == closing; }, 3.0));
    seen.resize(seen.size() - 2);  // Shift down, Shift up
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(offMainThread);
    grabber.ungrabKeyboard();
}

TEST_F(KeyMonitorsTest, AHeldKeyIsOneKeyDownAndAPressAfterAnUnseenReleaseIsANewOne) {
    std::vector<KeyboardEvent> seen;
    desktop().keyMonitors().observeKeyDown([&](const KeyboardEvent& e) { seen.push_back(e); });
    FastKeyRepeat repeat(session());
    ASSERT_TRUE(repeat.isSet());
    // Held while the server repeats it: one press.
    display().keyDown(XK_a);
    display().sync();
    std::this_thread::sleep_for(std::chrono::duration<double>(FastKeyRepeat::kHoldSeconds));
    display().keyUp(XK_a);
    // Two presses with no release between them, as when another program's
    // grab took the release: the second is a new press, not a repeat.
    display().keyDown(XK_s);
    display().keyDown(XK_s);
    display().keyUp(XK_s);
    display().tap({XK_d});
    display().sync();
    ASSERT_TRUE(eventually([&] { return !seen.empty() && seen.back().keyCode == 2; }, 3.0));  // 'd' is virtual key 2
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].keyCode, 0);  // 'a' is virtual key 0
    EXPECT_EQ(seen[1].keyCode, 1);  // 's' is virtual key 1
    EXPECT_EQ(seen[2].keyCode, 1);
    for (const auto& e : seen) EXPECT_FALSE(e.autorepeat);
}

}  // namespace
}  // namespace vistrel::testing

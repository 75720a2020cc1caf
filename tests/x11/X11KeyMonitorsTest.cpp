#include <X11/keysym.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "FastKeyRepeat.hpp"
#include "X11SessionFixture.hpp"
#include "platform/KeyboardEvent.hpp"
#include "platform/GlobalHotKeyService.hpp"
#include "x11/X11HotKeys.hpp"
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

// The server sends a client no raw events while the client's own passive
// grab is active: modifiers let go before the hot key's own key (as hands
// and xdotool often do) would stay held for the monitors, and a double tap
// of Control would never be Control alone again.
TEST_F(KeyMonitorsTest, ModifiersReleasedDuringAHotKeysGrabAreSeenReleased) {
    auto& hotKeys = desktop().hotKeys();
    int fired = 0;
    hotKeys.setPressHandler([&](std::uint32_t) { ++fired; });
    ASSERT_EQ(hotKeys.registerHotKey(7, KeyCode::i, HotKeyModifiers::control | HotKeyModifiers::shift).status, 0);
    std::vector<KeyboardEvent> seen;
    desktop().keyMonitors().observeFlagsChanged([&](const KeyboardEvent& e) { seen.push_back(e); });

    struct Case {
        const char* name;
        std::vector<std::pair<std::uint32_t, bool>> keys;  // keysym, down
    };
    const Case cases[] = {
        {"modifiers up before the key",
         {{XK_Control_L, true}, {XK_Shift_L, true}, {XK_i, true}, {XK_Control_L, false}, {XK_Shift_L, false},
          {XK_i, false}}},
        {"one modifier up before the key, one after",
         {{XK_Control_L, true}, {XK_Shift_L, true}, {XK_i, true}, {XK_Shift_L, false}, {XK_i, false},
          {XK_Control_L, false}}},
        {"the key up first",
         {{XK_Control_L, true}, {XK_Shift_L, true}, {XK_i, true}, {XK_i, false}, {XK_Shift_L, false},
          {XK_Control_L, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int firedBefore = fired;
        for (const auto& [keysym, isDown] : c.keys) isDown ? display().keyDown(keysym) : display().keyUp(keysym);
        display().sync();
        ASSERT_TRUE(eventually([&] { return fired == firedBefore + 1; }, 3.0)) << "the hot key did not fire";
        EXPECT_TRUE(eventually([&] { return !seen.empty() && seen.back().flags == 0; }, 3.0))
            << "a modifier is still held for the monitors: flags " << (seen.empty() ? 0 : seen.back().flags);
        // And Control alone is Control alone again.
        seen.clear();
        display().tap({XK_Control_L});
        ASSERT_TRUE(eventually([&] { return seen.size() >= 2; }, 3.0));
        EXPECT_EQ(seen.front().flags, EventFlags::control);
        EXPECT_EQ(seen.back().flags, 0u);
        seen.clear();
    }
}

}  // namespace
}  // namespace vistrel::testing

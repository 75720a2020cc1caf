#include <X11/keysym.h>

#include <gtest/gtest.h>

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

TEST_F(KeyMonitorsTest, AHeldKeyRepeatsAsMarkedKeyDowns) {
    std::vector<KeyboardEvent> seen;
    desktop().keyMonitors().observeKeyDown([&](const KeyboardEvent& e) { seen.push_back(e); });
    // Two presses without a release between them: the second is a repeat.
    display().keyDown(XK_a);
    display().keyDown(XK_a);
    display().keyUp(XK_a);
    display().sync();
    ASSERT_TRUE(eventually([&] { return seen.size() == 2; }, 2.0));
    EXPECT_FALSE(seen[0].autorepeat);
    EXPECT_TRUE(seen[1].autorepeat);
    EXPECT_EQ(seen[0].keyCode, 0);  // 'a' is virtual key 0
}

}  // namespace
}  // namespace vistrel::testing

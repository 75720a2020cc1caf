#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "FastKeyRepeat.hpp"
#include "X11SessionFixture.hpp"
#include "platform/KeyboardEvent.hpp"
#include "x11/X11HotKeys.hpp"

namespace vistrel::testing {
namespace {

using HotKeysSession = X11SessionFixture<XTestSession::WindowManager::none>;
namespace M = HotKeyModifiers;

struct HotKeyRow {
    std::uint32_t id;
    std::uint16_t keyCode;
    std::uint32_t modifiers;
    std::vector<std::uint32_t> keysyms;  // what a person presses
};

// The application's thirteen combinations, with the keys that produce them.
const std::vector<HotKeyRow> kRows = {
    {1, KeyCode::grave, M::control, {XK_Control_L, XK_grave}},
    {2, KeyCode::grave, M::option, {XK_Alt_L, XK_grave}},
    {3, KeyCode::grave, M::control | M::shift, {XK_Control_L, XK_Shift_L, XK_grave}},
    {4, KeyCode::equal, M::control, {XK_Control_L, XK_equal}},
    {5, KeyCode::minus, M::control, {XK_Control_L, XK_minus}},
    {6, KeyCode::zero, M::control, {XK_Control_L, XK_0}},
    {7, KeyCode::i, M::control | M::shift, {XK_Control_L, XK_Shift_L, XK_i}},
    {8, KeyCode::s, M::control | M::shift, {XK_Control_L, XK_Shift_L, XK_s}},
    {9, KeyCode::s, M::control | M::option, {XK_Control_L, XK_Alt_L, XK_s}},
    {10, KeyCode::c, M::control | M::shift, {XK_Control_L, XK_Shift_L, XK_c}},
    {11, KeyCode::f3, 0, {XK_F3}},
    {12, KeyCode::f3, M::shift, {XK_Shift_L, XK_F3}},
    {13, KeyCode::f3, M::option, {XK_Alt_L, XK_F3}},
};

class Recorder {
public:
    explicit Recorder(const MainQueue& queue) : queue_(queue) {}
    std::vector<std::uint32_t> presses;
    std::vector<KeyboardEvent> tapped;
    bool offMainThread = false;

    GlobalHotKeyService::PressHandler pressHandler() {
        return [this](std::uint32_t id) {
            offMainThread |= !queue_.isMainThread();
            presses.push_back(id);
        };
    }
    GlobalHotKeyService::KeyHookHandler tapHandler() {
        return [this](const KeyboardEvent& e) {
            offMainThread |= !queue_.isMainThread();
            tapped.push_back(e);
            return InputVerdict::consume;
        };
    }
    std::size_t tappedDown(std::uint16_t keyCode) const {
        std::size_t n = 0;
        for (const auto& e : tapped) n += e.type == KeyboardEvent::Type::keyDown && e.keyCode == keyCode && !e.autorepeat;
        return n;
    }

private:
    const MainQueue& queue_;
};

// Taps each row's keys in turn: each fires its own ID once, and a press
// that fired twice, or another ID as well, shows up before the next row's.
class HotKeysTest : public HotKeysSession {
protected:
    void tapEveryRow(const Recorder& recorder, std::vector<std::uint32_t>& expected) {
        for (const auto& row : kRows) {
            SCOPED_TRACE(row.id);
            display().tap(row.keysyms);
            expected.push_back(row.id);
            ASSERT_TRUE(eventually([&] { return recorder.presses.size() >= expected.size(); }, 2.0));
            EXPECT_EQ(recorder.presses, expected);
        }
    }
};

TEST_F(HotKeysTest, EveryCombinationReachesThePressHandlerWithItsID) {
    auto& hotKeys = desktop().hotKeys();
    Recorder recorder(queue());
    hotKeys.setPressHandler(recorder.pressHandler());
    for (const auto& row : kRows) {
        const auto registration = hotKeys.registerHotKey(row.id, row.keyCode, row.modifiers);
        EXPECT_EQ(registration.status, 0) << "ID " << row.id;
        EXPECT_TRUE(registration.reference) << "ID " << row.id;
    }
    std::vector<std::uint32_t> expected;
    ASSERT_NO_FATAL_FAILURE(tapEveryRow(recorder, expected));
    // And the last one's: the first row again closes the list.
    display().tap(kRows.front().keysyms);
    expected.push_back(kRows.front().id);
    ASSERT_TRUE(eventually([&] { return recorder.presses.size() >= expected.size(); }, 2.0));
    EXPECT_EQ(recorder.presses, expected);
    EXPECT_FALSE(recorder.offMainThread);
}

TEST_F(HotKeysTest, AHeldHotKeyFiresOnceAndAQuickSecondPressFiresAgain) {
    auto& hotKeys = desktop().hotKeys();
    Recorder recorder(queue());
    hotKeys.setPressHandler(recorder.pressHandler());
    ASSERT_EQ(hotKeys.registerHotKey(11, KeyCode::f3, 0).status, 0);
    ASSERT_EQ(hotKeys.registerHotKey(6, KeyCode::zero, HotKeyModifiers::control).status, 0);
    FastKeyRepeat repeat(session());
    ASSERT_TRUE(repeat.isSet());
    // Held: the server repeats the press, some twenty times.
    display().keyDown(XK_F3);
    display().sync();
    std::this_thread::sleep_for(std::chrono::duration<double>(FastKeyRepeat::kHoldSeconds));
    display().keyUp(XK_F3);
    // Released and pressed again within the same millisecond, as a program types.
    display().tap({XK_F3});
    display().tap({XK_Control_L, XK_0});
    ASSERT_TRUE(eventually([&] { return !recorder.presses.empty() && recorder.presses.back() == 6; }, 2.0));
    EXPECT_EQ(recorder.presses, (std::vector<std::uint32_t>{11, 11, 6}));
}

// An open menu holds the keyboard, and no passive grab fires while it does;
// the hot keys still act, each press once, and once the menu has let go they
// act through their grabs again, still once.
TEST_F(HotKeysTest, HotKeysActOnceWhileAnotherProgramHoldsTheKeyboard) {
    auto& hotKeys = desktop().hotKeys();
    Recorder recorder(queue());
    hotKeys.setPressHandler(recorder.pressHandler());
    for (const auto& row : kRows) ASSERT_EQ(hotKeys.registerHotKey(row.id, row.keyCode, row.modifiers).status, 0);
    TestDisplay menu(session().display());
    ASSERT_TRUE(menu.grabKeyboard());
    std::vector<std::uint32_t> expected;
    ASSERT_NO_FATAL_FAILURE(tapEveryRow(recorder, expected));
    menu.ungrabKeyboard();
    menu.sync();
    display().tap({XK_F3});
    display().tap({XK_Control_L, XK_0});
    expected.insert(expected.end(), {11, 6});
    ASSERT_TRUE(eventually([&] { return recorder.presses.size() >= expected.size(); }, 2.0));
    EXPECT_EQ(recorder.presses, expected);
    EXPECT_FALSE(recorder.offMainThread);
}

TEST_F(HotKeysTest, LockModifiersDoNotHideF3) {
    auto& hotKeys = desktop().hotKeys();
    Recorder recorder(queue());
    hotKeys.setPressHandler(recorder.pressHandler());
    ASSERT_EQ(hotKeys.registerHotKey(11, KeyCode::f3, 0).status, 0);
    struct Lock {
        const char* name;
        std::vector<std::uint32_t> toggles;
    };
    const Lock locks[] = {{"NumLock", {XK_Num_Lock}}, {"CapsLock", {XK_Caps_Lock}}, {"both", {XK_Num_Lock, XK_Caps_Lock}}};
    for (const auto& lock : locks) {
        SCOPED_TRACE(lock.name);
        for (auto k : lock.toggles) display().tap({k});
        ASSERT_NE(display().modifierState() & (XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2), 0);
        recorder.presses.clear();
        display().tap({XK_F3});
        EXPECT_TRUE(eventually([&] { return recorder.presses == std::vector<std::uint32_t>{11}; }, 2.0));
        for (auto k : lock.toggles) display().tap({k});
    }
}

TEST_F(HotKeysTest, TakenF3ReportsBadAccessAndTheTapSeesEachPressOnce) {
    // Another program holds plain F3, as a desktop's own shortcut daemon would.
    TestDisplay otherProgram(session().display());
    ASSERT_EQ(otherProgram.grabKey(XK_F3, 0), 0);

    auto& hotKeys = desktop().hotKeys();
    Recorder recorder(queue());
    hotKeys.setPressHandler(recorder.pressHandler());
    for (const auto& row : kRows) {
        const auto registration = hotKeys.registerHotKey(row.id, row.keyCode, row.modifiers);
        if (row.id == 11) {
            EXPECT_EQ(registration.status, 10) << "BadAccess";
            EXPECT_FALSE(registration.reference);
        } else {
            EXPECT_EQ(registration.status, 0) << "ID " << row.id;
        }
    }
    EXPECT_FALSE(hotKeys.canHookConsume());
    ASSERT_TRUE(hotKeys.installKeyboardHook(recorder.tapHandler()));

    for (int press = 1; press <= 3; ++press) {
        display().tap({XK_F3});
        ASSERT_TRUE(eventually([&] { return recorder.tappedDown(KeyCode::f3) == static_cast<std::size_t>(press); }, 2.0));
    }
    // A key seen after the three presses: had one been seen twice, it would be there by now.
    constexpr std::uint16_t kF4 = 118;
    display().tap({XK_F4});
    ASSERT_TRUE(eventually([&] { return recorder.tappedDown(kF4) == 1u; }, 2.0));
    EXPECT_EQ(recorder.tappedDown(KeyCode::f3), 3u);
    EXPECT_TRUE(recorder.presses.empty()) << "no half-registered F3 fires with a lock on";

    // The other twelve still work, and the tap sees their keys with the modifiers held.
    display().tap({XK_Shift_L, XK_F3});
    ASSERT_TRUE(eventually([&] { return recorder.presses == std::vector<std::uint32_t>{12}; }, 2.0));
    ASSERT_TRUE(eventually([&] { return recorder.tappedDown(KeyCode::f3) == 4u; }, 2.0));
    const auto shifted = std::find_if(recorder.tapped.rbegin(), recorder.tapped.rend(), [](const KeyboardEvent& e) {
        return e.type == KeyboardEvent::Type::keyDown && e.keyCode == KeyCode::f3;
    });
    EXPECT_EQ(shifted->flags, EventFlags::shift);
    display().tap({XK_Control_L, XK_0});
    EXPECT_TRUE(eventually([&] { return recorder.presses.back() == 6; }, 2.0));
    EXPECT_FALSE(recorder.offMainThread);
}

TEST_F(HotKeysTest, HotKeysFollowTheKeyboardMapping) {
    auto& hotKeys = desktop().hotKeys();
    Recorder recorder(queue());
    hotKeys.setPressHandler(recorder.pressHandler());
    ASSERT_EQ(hotKeys.registerHotKey(11, KeyCode::f3, 0).status, 0);
    const auto oldF3 = display().keycodeOf(XK_F3);
    const auto oldF4 = display().keycodeOf(XK_F4);
    ASSERT_TRUE(oldF3 && oldF4);

    // A layout change swaps the two keys.
    display().remapKey(*oldF3, XK_F4);
    display().remapKey(*oldF4, XK_F3);
    // Until the backend has grabbed the new key, presses go to the focused
    // window; the first press after the re-grab is the hot key.
    ASSERT_TRUE(eventually([&] {
        display().keyDownCode(*oldF4);
        display().keyUpCode(*oldF4);
        display().sync();
        queue().runFor(0.05);
        return !recorder.presses.empty();
    }));
    EXPECT_EQ(recorder.presses, std::vector<std::uint32_t>{11});
    // The key that used to be F3 is F4 now and fires nothing: the next press
    // of the new F3 is the only one after it.
    display().keyDownCode(*oldF3);
    display().keyUpCode(*oldF3);
    display().keyDownCode(*oldF4);
    display().keyUpCode(*oldF4);
    display().sync();
    ASSERT_TRUE(eventually([&] { return recorder.presses.size() >= 2; }, 2.0));
    EXPECT_EQ(recorder.presses, (std::vector<std::uint32_t>{11, 11}));
    display().remapKey(*oldF3, XK_F3);
    display().remapKey(*oldF4, XK_F4);
}

TEST_F(HotKeysTest, UnregisteredHotKeysReleaseTheirKeys) {
    auto& hotKeys = desktop().hotKeys();
    const auto registration = hotKeys.registerHotKey(13, KeyCode::f3, HotKeyModifiers::option);
    ASSERT_TRUE(registration.reference);
    TestDisplay otherProgram(session().display());
    EXPECT_EQ(otherProgram.grabKey(XK_F3, XCB_MOD_MASK_1), 10);
    hotKeys.unregisterHotKey(*registration.reference);
    EXPECT_EQ(otherProgram.grabKey(XK_F3, XCB_MOD_MASK_1), 0);
}

}  // namespace
}  // namespace vistrel::testing

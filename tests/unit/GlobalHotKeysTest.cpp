/*
 * Checks hot-key registration, the fallback key tap for F3, the timed retries and the dispatcher
 * that turns an ID into an action. The HotKeys fixture joins the real manager to a fake hot-key
 * service: a press or tap goes through the manager onto the fake main queue, and from there to a
 * callback that records the ID and hands it to the dispatcher. Tests therefore press first, run or
 * advance the queue next, and look at the recorded IDs and stage calls last. The Dispatch fixture
 * adds a window under the pointer and mostly calls the dispatcher directly, leaving registration
 * out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include "FakeHotKeyService.hpp"
#include "StoreFixture.hpp"
#include "input/GlobalHotKeys.hpp"
#include "input/HotKeyTable.hpp"
#include "input/HotKeyDispatcher.hpp"
#include "platform/KeyboardEvent.hpp"

namespace vistrel {
namespace {

using testing::FakeHotKeyService;
using Type = KeyboardEvent::Type;
namespace Mods = HotKeyModifiers;

// These are flag bits as a KeyboardEvent carries them, for use with tap(). Registration and
// refuse() take the HotKeyModifiers values instead, so the two sets must not be mixed.
constexpr std::uint64_t kShift = EventFlags::shift;
constexpr std::uint64_t kControl = EventFlags::control;
constexpr std::uint64_t kOption = EventFlags::option;
constexpr std::uint64_t kCommand = EventFlags::command;

// The newline that ends the last line adds no empty entry: "a\nb\n" gives two strings. The size of
// the result is thus the number of lines printed.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The manager over a fake hot-key service, dispatching into a store on the
// fake desktop; standard output is captured for the log lines.
class HotKeys : public testing::StoreFixture {
protected:
    // The capture starts after the store is made, so output from the set-up stays out of the log
    // lines the tests count.
    HotKeys() {
        makeStore();
        // The ID is recorded before the dispatcher sees it, so a test can tell an ID that never
        // arrived from one that arrived and had no effect.
        manager.onHotKey = [this](std::uint32_t id) {
            dispatched.push_back(id);
            dispatcher(id);
        };
        ::testing::internal::CaptureStdout();
    }
    // GoogleTest allows one stdout capture at a time, so one left open here would abort the next
    // test that starts its own. If logLines() has already ended the capture, there is nothing left
    // to end.
    ~HotKeys() override {
        if (capturing) ::testing::internal::GetCapturedStdout();
    }
    // The message after << is evaluated only when the expectation fails, so violations()[0] is not
    // read from an empty list.
    void TearDown() override { EXPECT_TRUE(hotKeys.contract().violations().empty()) << hotKeys.contract().violations()[0]; }

    // The store is looked up when a command runs, not when the hooks are built. This matters
    // because the dispatcher member is initialised before the constructor body calls makeStore(),
    // and because one test below replaces the store half-way.
    ControlHooks storeHooks() {
        ControlHooks hooks;
        hooks.commands = [this]() -> StageCommands& { return commands(); };
        return hooks;
    }
    // Ends the capture as it reads it, so call it once per test and after everything whose output
    // matters. The flag is cleared first to keep the destructor from ending the capture again.
    std::vector<std::string> logLines() {
        capturing = false;
        return lines(::testing::internal::GetCapturedStdout());
    }
    // Feeds one event to the fallback tap and returns its verdict. The defaults describe a fresh
    // press of plain F3, so a test names just what differs.
    InputVerdict tap(Type type, std::uint64_t flags = 0, bool autorepeat = false, std::uint16_t key = KeyCode::f3) {
        return hotKeys.tapEvent(KeyboardEvent{type, key, flags, autorepeat});
    }
    // Registers everything with plain F3 owned by another program.
    void launchWithF3Taken() {
        // The refusal has to be in place before registerAll() makes its attempt. ensureF3Bound()
        // then finds plain F3 unbound, installs the tap where it can and schedules the retries.
        hotKeys.refuse(KeyCode::f3, 0);
        manager.registerAll();
        manager.ensureF3Bound();
    }

    // Declared before the manager, which holds its address, so the service is built first and
    // destroyed last.
    FakeHotKeyService hotKeys{queue};
    GlobalHotKeys manager{{&hotKeys, &desktop, &queue}};
    HotKeyDispatcher dispatcher{storeHooks()};
    std::vector<std::uint32_t> dispatched;
    bool capturing = true;
};

TEST_F(HotKeys, AllFifteenRegisterInOrderWithNoTapAndNoRetry) {
    manager.registerAll();
    manager.ensureF3Bound();
    // The fields are ID, key code, modifier mask and status. The masks add up from 4096 for Ctrl,
    // 2048 for Alt, 512 for Shift and 256 for Super: Ctrl+Shift is 4096 + 512 = 4608, Ctrl+Alt is
    // 6144 and Alt+Super is 2048 + 256 = 2304.
    const std::vector<FakeHotKeyService::Registration> expected{
        {1, 50, 4096, 0}, {2, 50, 2048, 0},  {3, 50, 4608, 0},  {4, 24, 4096, 0},  {5, 27, 4096, 0},
        {6, 29, 4096, 0}, {7, 34, 4608, 0},  {8, 1, 4608, 0},   {9, 1, 6144, 0},   {10, 8, 4608, 0},
        {11, 99, 0, 0},   {12, 99, 512, 0},  {13, 99, 2048, 0}, {14, 8, 2304, 0},  {15, 35, 2304, 0},
    };
    EXPECT_EQ(hotKeys.attempts(), expected);
    EXPECT_TRUE(manager.f3Registered() && manager.shiftF3Registered() && manager.optF3Registered());
    EXPECT_EQ(hotKeys.tapInstalls(), 0);
    EXPECT_EQ(queue.pendingCount(), 0u);  // no retry scheduled
    // Three seconds lie beyond the later retry at 2.2 s, so an unchanged count of attempts shows
    // that nothing was waiting on a timer either.
    queue.advance(3.0);
    EXPECT_EQ(hotKeys.attempts().size(), 15u);
    const auto log = logLines();
    ASSERT_EQ(log.size(), 15u);
    // Each combination named as a PC keyboard labels it.
    const char* const names[] = {"Ctrl+`", "Alt+`",        "Ctrl+Shift+`", "Ctrl+=",       "Ctrl+-",
                                 "Ctrl+0", "Ctrl+Shift+I", "Ctrl+Shift+S", "Ctrl+Alt+S",   "Ctrl+Shift+C",
                                 "F3",     "Shift+F3",     "Alt+F3",       "Alt+Super+C",  "Alt+Super+P"};
    // Lines come in registration order and IDs start at 1, so the line at index i belongs to ID i
    // + 1.
    for (std::size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i], "[Vistrel] Hotkey ID=" + std::to_string(i + 1) + " " + names[i] + " -> status=0");
    }
}

TEST_F(HotKeys, PressesReachTheDispatcherOnlyThroughTheMainQueue) {
    manager.registerAll();
    ASSERT_TRUE(hotKeys.press(KeyCode::f3, 0));
    EXPECT_TRUE(dispatched.empty());  // the platform callback returns before the action runs
    EXPECT_TRUE(stage->calls.empty());
    queue.runPending();
    // 11 is the ID under which plain F3 was registered, and its action starts the stage.
    EXPECT_EQ(dispatched, (std::vector<std::uint32_t>{11}));
    EXPECT_EQ(stage->callNames(), (std::vector<std::string>{"start"}));
}

TEST_F(HotKeys, RegisteringTwiceKeepsFifteenRegistrationsAndOneHandler) {
    manager.registerAll();
    manager.registerAll();
    auto held = hotKeys.heldIDs();
    // Sorted so that the comparison doesn't depend on the order in which the service lists what it
    // holds.
    std::sort(held.begin(), held.end());
    EXPECT_EQ(held, (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    // The first registerAll() had nothing to release. The second gives up the fifteen held keys
    // before it asks for them again, which is why no attempt meets a key the manager still holds
    // itself.
    EXPECT_EQ(hotKeys.unregistrations(), 15);
    EXPECT_TRUE(hotKeys.hasPressHandler());
    // Every attempt of the second round succeeded: nothing was left held twice.
    EXPECT_TRUE(std::all_of(hotKeys.attempts().begin(), hotKeys.attempts().end(),
                            [](const auto& a) { return a.status == 0; }));
    manager.unregisterAll();
    EXPECT_TRUE(hotKeys.heldIDs().empty());
    EXPECT_FALSE(hotKeys.hasPressHandler());
}

TEST_F(HotKeys, F3TakenElsewhereIsClaimedByTheTapOncePerPress) {
    launchWithF3Taken();
    EXPECT_FALSE(manager.f3Registered());
    EXPECT_TRUE(manager.shiftF3Registered());
    EXPECT_TRUE(manager.optF3Registered());
    ASSERT_TRUE(manager.hasFallbackTap());

    EXPECT_EQ(tap(Type::keyDown), InputVerdict::consume);
    EXPECT_TRUE(dispatched.empty());  // handed off, not run inline
    // The repeat is swallowed so that the program in front doesn't see F3 being held, but it
    // queues no second action. Of the three consumed events here, the first press alone leads to a
    // dispatch.
    EXPECT_EQ(tap(Type::keyDown, 0, true), InputVerdict::consume);  // held: auto-repeat
    EXPECT_EQ(tap(Type::keyUp), InputVerdict::consume);
    queue.runPending();
    EXPECT_EQ(dispatched, (std::vector<std::uint32_t>{11}));
    EXPECT_EQ(stage->callNames(), (std::vector<std::string>{"start"}));
    EXPECT_TRUE(store->stageActive());

    const auto log = logLines();
    // ID 11 is logged at index 10. Its non-zero status is what makes the manager turn to the tap.
    EXPECT_EQ(log[10], "[Vistrel] Hotkey ID=11 F3 -> status=10");
    EXPECT_EQ(std::count(log.begin(), log.end(), "[Vistrel] Enabled the XInput2 key-listener fallback for F3"), 1);
}

TEST_F(HotKeys, TheTapLetsThroughWhatIsNotItsToClaim) {
    launchWithF3Taken();
    struct Case {
        const char* name;
        Type type;
        std::uint64_t flags;
        std::uint16_t key;
    };
    // Plain F3 is the sole variant without a hotkey here, so it is the one the tap may claim. A
    // press passes if it carries Ctrl or Cmd, if it combines two modifiers, if its own hotkey
    // holds, or if it is another key. A modifier change passes even with the F3 key code.
    const Case cases[] = {
        {"Ctrl+F3", Type::keyDown, kControl, KeyCode::f3},
        {"Cmd+F3", Type::keyDown, kCommand, KeyCode::f3},
        {"Ctrl+Shift+F3", Type::keyDown, kControl | kShift, KeyCode::f3},
        {"Opt+Shift+F3", Type::keyDown, kOption | kShift, KeyCode::f3},
        {"Shift+F3 (its own hotkey holds)", Type::keyDown, kShift, KeyCode::f3},
        {"Opt+F3 (its own hotkey holds)", Type::keyDown, kOption, KeyCode::f3},
        {"F2", Type::keyDown, 0, 120},
        {"Escape", Type::keyDown, 0, KeyCode::escape},
        {"modifier change", Type::flagsChanged, kShift, KeyCode::f3},
    };
    for (const Case& c : cases) EXPECT_EQ(tap(c.type, c.flags, false, c.key), InputVerdict::pass) << c.name;
    // A pass verdict alone wouldn't show that nothing was queued, so the queue is run before the
    // recorded IDs are checked.
    queue.runPending();
    EXPECT_TRUE(dispatched.empty());
}

TEST_F(HotKeys, EachUnregisteredVariantIsClaimedWithItsOwnID) {
    hotKeys.refuse(KeyCode::f3, 0);
    hotKeys.refuse(KeyCode::f3, Mods::shift, -9878);  // any non-zero status counts as refused
    hotKeys.refuse(KeyCode::f3, Mods::option);
    manager.registerAll();
    manager.ensureF3Bound();
    // The taps come in a different order from the IDs, so the expected 12, 13, 11 shows that
    // actions run in the order of the presses.
    EXPECT_EQ(tap(Type::keyDown, kShift), InputVerdict::consume);
    EXPECT_EQ(tap(Type::keyDown, kOption), InputVerdict::consume);
    EXPECT_EQ(tap(Type::keyDown), InputVerdict::consume);
    queue.runPending();
    EXPECT_EQ(dispatched, (std::vector<std::uint32_t>{12, 13, 11}));
}

TEST_F(HotKeys, ARetryThatSucceedsHandsF3BackToTheRealHotkey) {
    launchWithF3Taken();
    hotKeys.allow(KeyCode::f3, 0);  // the other program let go
    // The first retry is due at 0.8 s: at 0.79 s there are still just the launch attempts, and
    // 0.02 s later there is one more.
    queue.advance(0.79);
    EXPECT_EQ(hotKeys.attempts().size(), kHotKeyCount);
    queue.advance(0.02);
    ASSERT_EQ(hotKeys.attempts().size(), kHotKeyCount + 1);
    EXPECT_EQ(hotKeys.attempts().back(), (FakeHotKeyService::Registration{11, 99, 0, 0}));
    EXPECT_TRUE(manager.f3Registered());

    // The tap is still installed but now lets plain F3 through. If it went on consuming the key,
    // the real hotkey would not get the press.
    EXPECT_EQ(tap(Type::keyDown), InputVerdict::pass);
    EXPECT_TRUE(hotKeys.press(KeyCode::f3, 0));
    queue.runPending();
    EXPECT_EQ(dispatched, (std::vector<std::uint32_t>{11}));

    // This brings the clock to 0.79 + 0.02 + 2.0 = 2.81 s, past the second retry.
    queue.advance(2.0);  // the 2.2 s retry finds nothing left to do
    EXPECT_EQ(hotKeys.attempts().size(), kHotKeyCount + 1);
    EXPECT_EQ(hotKeys.tapInstalls(), 1);  // the retries never touch the tap
    EXPECT_TRUE(manager.hasFallbackTap());
}

TEST_F(HotKeys, RefusedRetriesHappenTwiceForTheF3FamilyOnly) {
    hotKeys.refuse(KeyCode::f3, 0);
    hotKeys.refuse(KeyCode::f3, Mods::option);
    hotKeys.refuse(KeyCode::grave, Mods::control);  // ID 1: never retried
    manager.registerAll();
    manager.ensureF3Bound();
    // Ten seconds go far beyond the second retry, so a third round would show up in the list.
    queue.advance(10.0);
    std::vector<std::uint32_t> retried;
    // The first kHotKeyCount attempts are the launch itself, and whatever follows is a retry. Each
    // of the two rounds asks for 11 and 13 in that order. Shift+F3, ID 12, is absent because it
    // registered at launch.
    for (std::size_t i = kHotKeyCount; i < hotKeys.attempts().size(); ++i) {
        retried.push_back(hotKeys.attempts()[i].id);
    }
    EXPECT_EQ(retried, (std::vector<std::uint32_t>{11, 13, 11, 13}));
    EXPECT_FALSE(manager.f3Registered());
}

TEST_F(HotKeys, WithoutAccessibilityTrustThereIsNoTapButStillRetries) {
    // Trust has to be missing before launchWithF3Taken(), as that is when the tap would be
    // installed.
    desktop.setTrusted(false);
    launchWithF3Taken();
    EXPECT_FALSE(manager.hasFallbackTap());
    // With no tap installed the event passes, so F3 stays with the program that owns it.
    EXPECT_EQ(tap(Type::keyDown), InputVerdict::pass);
    desktop.setTrusted(true);
    queue.advance(3.0);
    EXPECT_EQ(hotKeys.tapInstalls(), 0);  // trust granted later does not bring the fallback
    EXPECT_EQ(hotKeys.attempts().size(), kHotKeyCount + 2);  // two retries of F3
}

TEST_F(HotKeys, ATapThatCannotBeCreatedIsNotLogged) {
    // Trust is left in place here, so the refusal comes from creating the tap itself. The log line
    // must follow a tap that really exists.
    hotKeys.setHookAvailable(false);
    launchWithF3Taken();
    EXPECT_FALSE(manager.hasFallbackTap());
    const auto log = logLines();
    EXPECT_EQ(std::count(log.begin(), log.end(), "[Vistrel] Enabled the XInput2 key-listener fallback for F3"), 0);
}

TEST_F(HotKeys, RetriesOfAManagerThatIsGoneDoNothing) {
    {
        // A second manager over the same fakes. The fixture's own manager registers nothing in
        // this test, so the attempts counted below come from this one.
        GlobalHotKeys shortLived{{&hotKeys, &desktop, &queue}};
        hotKeys.refuse(KeyCode::f3, 0);
        shortLived.registerAll();
        shortLived.ensureF3Bound();
        // The retries are still on the queue when the manager is unregistered and then destroyed,
        // so their tasks must not reach into it when their time comes.
        shortLived.unregisterAll();
    }
    // Taken after the scope has closed, so the launch attempts are already in the count and a late
    // retry would raise it.
    const auto attempts = hotKeys.attempts().size();
    queue.advance(3.0);
    EXPECT_EQ(hotKeys.attempts().size(), attempts);
}

// ---- the dispatcher ---------------------------------------------------------------

// With the native engine and a resizable editor under the pointer, the grave
// forms resize the window natively while the F3 forms force the stage.
class Dispatch : public HotKeys {
protected:
    // The window spans x 300 to 900 and y 200 to 600, which puts the pointer at (600, 400) in its
    // centre. The recorded desktop calls are then cleared, so later checks see what an action did
    // and not this set-up.
    Dispatch() {
        store->setEngineMode(ZoomEngineMode::nativeFrame);
        addWindow(7, 42, "Editor", {300, 200, 600, 400}, "notes.txt");
        desktop.setMouseGlobal({600, 400});
        desktop.clearCalls();
    }
    // Looks for a recorded size change of window 7, the one the constructor adds.
    bool resizedNatively() const {
        const auto calls = desktop.calls();
        return std::any_of(calls.begin(), calls.end(), [](const std::string& c) { return c.starts_with("setSize 7"); });
    }
    // Brings the stage up although the store is set to resize windows natively, which is why the
    // optical engine is named. The recorded calls are dropped afterwards, so the "start" doesn't
    // appear in the lists the tests compare.
    void stageUp() {
        commands().toggleStage(ZoomFitMode::fitScreen, LatchEngine::opticalOnly);
        queue.advance(0.5);
        stage->calls.clear();
    }
};

TEST_F(Dispatch, EachIDRunsItsAction) {
    // stageFirst is set for the zoom keys, whose effect is seen as a call on a running stage.
    // check runs after the dispatch and reads the fixture's present store and stage.
    struct Case {
        std::uint32_t id;
        bool stageFirst;
        std::function<void()> check;
    };
    const Case cases[] = {
        {1, false, [this]() {
             EXPECT_TRUE(resizedNatively());
             EXPECT_TRUE(stage->calls.empty());
             EXPECT_EQ(store->fitMode(), ZoomFitMode::fitScreen);
         }},
        {2, false, [this]() {
             EXPECT_TRUE(resizedNatively());
             EXPECT_TRUE(stage->calls.empty());
         }},
        {3, false, [this]() {
             EXPECT_TRUE(resizedNatively());
             EXPECT_EQ(store->fitMode(), ZoomFitMode::fitHorizontalWidth);
         }},
        {4, true, [this]() {
             ASSERT_EQ(stage->callNames(), (std::vector<std::string>{"applyZoomAtPoint"}));
             EXPECT_EQ(stage->calls[0].multiplier, 1.25);
         }},
        {5, true, [this]() {
             ASSERT_EQ(stage->callNames(), (std::vector<std::string>{"applyZoomAtPoint"}));
             // 0.8 is the inverse of the 1.25 used by ID 4, so one step in and one step out bring
             // the zoom back to where it was.
             EXPECT_EQ(stage->calls[0].multiplier, 0.8);
         }},
        {6, true, [this]() {
             ASSERT_EQ(stage->callNames(), (std::vector<std::string>{"applyZoomAtPoint"}));
             // The reset sets an absolute factor instead of multiplying, so the result doesn't
             // depend on the steps taken before.
             EXPECT_EQ(stage->calls[0].absoluteFactor, 1.0);
             EXPECT_EQ(store->extraZoom(), 1.0);
         }},
        {7, false, [this]() { EXPECT_EQ(store->filterMode(), VisionFilterMode::smartInvert); }},
        {11, false, [this]() {
             EXPECT_FALSE(resizedNatively());
             ASSERT_EQ(stage->callNames(), (std::vector<std::string>{"start"}));
             EXPECT_EQ(stage->lastStart().fitMode, ZoomFitMode::fitScreen);
         }},
        {12, false, [this]() {
             EXPECT_FALSE(resizedNatively());
             ASSERT_EQ(stage->callNames(), (std::vector<std::string>{"start"}));
             EXPECT_EQ(stage->lastStart().fitMode, ZoomFitMode::fitHorizontalWidth);
         }},
        {13, false, [this]() {
             EXPECT_EQ(boxPanels.panelCount(), 1u);
             EXPECT_TRUE(stage->calls.empty());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("hotkey ID " + std::to_string(c.id));
        // Each case starts from a fresh store over the same desktop.
        resetSingletons();
        makeStore();
        // Set again for the store just made, since IDs 1 to 3 are expected to resize the window
        // natively.
        store->setEngineMode(ZoomEngineMode::nativeFrame);
        if (c.stageFirst) stageUp();
        desktop.clearCalls();
        // Work that the set-up left on the queue for the next second runs before the key is
        // pressed.
        queue.advance(1.0);
        dispatcher(c.id);
        c.check();
    }
}

TEST_F(Dispatch, ScreenReadingIDsGoThroughTheirHooksWithTheStageState) {
    std::vector<std::string> heard;
    ControlHooks hooks;
    hooks.commands = [this]() -> StageCommands& { return commands(); };
    // Each entry notes which hook ran, whether it was given the fixture's own stage, and the stage
    // state passed along. ID 8 comes before stageUp() and hears "down", and ID 9 comes after it
    // and hears "up".
    hooks.speakUnderCursor = [&](StageControl& c, bool active) {
        heard.push_back(std::string("cursor ") + (&c == stage ? "stage " : "other ") + (active ? "up" : "down"));
    };
    hooks.speakTargetWindow = [&](StageControl& c, bool active) {
        heard.push_back(std::string("window ") + (&c == stage ? "stage " : "other ") + (active ? "up" : "down"));
    };
    HotKeyDispatcher withReading(hooks);
    withReading(8);
    stageUp();
    withReading(9);
    EXPECT_EQ(heard, (std::vector<std::string>{"cursor stage down", "window stage up"}));
    dispatcher(8);  // without hooks: nothing, and no failure
}

TEST_F(Dispatch, HaloToggleTakesTheRailAlongAndForcesItsToast) {
    ASSERT_FALSE(store->showToastNotifications());
    store->setCursorHaloEnabled(true);
    // The two start out different on purpose. The rail takes the halo's new value and isn't
    // flipped by itself: a flip would turn it on at the first press, while the test expects both
    // to be off.
    store->setReadingRailEnabled(false);
    dispatcher(10);
    EXPECT_FALSE(store->cursorHaloEnabled());
    EXPECT_FALSE(store->readingRailEnabled());
    EXPECT_EQ(visibleToast(), "Cursor Halo & Reading Rail OFF");
    EXPECT_EQ(toasts.panel().accent, RGBAColor::calibrated(0.2, 0.9, 0.72, 1.0));
    EXPECT_EQ(prefs.value("Vistrel.cursorHalo"), PreferenceValue{false});

    dispatcher(10);
    EXPECT_TRUE(store->cursorHaloEnabled());
    EXPECT_TRUE(store->readingRailEnabled());
    EXPECT_EQ(visibleToast(), "Cursor Halo & Reading Rail ON");
    EXPECT_EQ(prefs.value("Vistrel.readingRail"), PreferenceValue{true});
    // A forced toast stays for 1.6 s: it is still there at 1.59 s and gone at 1.61 s.
    queue.advance(1.59);
    EXPECT_EQ(visibleToast(), "Cursor Halo & Reading Rail ON");
    queue.advance(0.02);
    EXPECT_EQ(visibleToast(), "");
}

// Every press moves to the next scaling, tells it on a forced toast, and the
// stage is handed the new scaling.
TEST_F(Dispatch, ScalingKeyCyclesThroughTheThreeScalings) {
    ASSERT_FALSE(store->showToastNotifications());
    for (const StageScalingMode expected :
         {StageScalingMode::pixels, StageScalingMode::edges, StageScalingMode::smooth}) {
        dispatcher(kHotKeyScaling);
        EXPECT_EQ(store->scalingMode(), expected);
        EXPECT_EQ(visibleToast(), "Scaling: " + std::string(label(expected)));
        // Stops the test before back() is called on an empty list.
        ASSERT_FALSE(stage->prefsHistory.empty());
        EXPECT_EQ(stage->prefsHistory.back().scaling, expected);
    }
    EXPECT_EQ(prefs.value("Vistrel.scaling"), PreferenceValue{std::string("smooth")});
}

TEST_F(Dispatch, IDsOutsideTheTableDoNothing) {
    // Needed for the press handler, which registerAll() installs and through which the IDs below
    // reach the manager.
    manager.registerAll();
    for (std::uint32_t id : {0u, 14u, 99u, 0xFFFFFFFFu}) hotKeys.pressID(id);
    queue.runPending();
    // The manager passes on IDs it doesn't know, and it is the dispatcher that ignores them.
    EXPECT_EQ(dispatched.size(), 4u);  // they arrive ...
    EXPECT_TRUE(stage->calls.empty());  // ... and change nothing
    EXPECT_TRUE(desktop.calls().empty());
    EXPECT_EQ(store->filterMode(), VisionFilterMode::normal);
    EXPECT_FALSE(store->cursorHaloEnabled());
    EXPECT_EQ(boxPanels.panelCount(), 0u);
}

TEST_F(Dispatch, TheDispatcherCreatesTheSharedStoreFirst) {
    VistrelCore::resetSharedForTesting();
    // The factory gives the shared core a recording stage, so creating it on demand doesn't start
    // a live one.
    VistrelCore::configureShared([] { return std::make_unique<testing::RecordingStageControl>(); });
    ASSERT_FALSE(VistrelCore::sharedExists());
    // Built without hooks, the dispatcher works on the shared store instead of the fixture's.
    HotKeyDispatcher defaultDispatcher;
    defaultDispatcher(0);  // even an unknown ID brings the store into being
    EXPECT_TRUE(VistrelCore::sharedExists());
    defaultDispatcher(7);
    EXPECT_EQ(VistrelCore::shared().store().filterMode(), VisionFilterMode::smartInvert);
    // The shared core outlives the fixture's members, so it is dropped here to keep its changed
    // filter mode out of later tests.
    VistrelCore::resetSharedForTesting();
}

}  // namespace
}  // namespace vistrel

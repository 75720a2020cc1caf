/*
 * Sends zoom commands, box drags, key taps, profiles and filter steps to the store, and checks
 * what reaches its state, the preferences and a recording stage. Each test builds the store first
 * and then issues commands. The stage logs its calls and reports a scale, which the store turns
 * into badge and status text. Time is moved by advancing the queue, so debounce and tap gaps are
 * exact.
 */
#include <gtest/gtest.h>

#include "StoreFixture.hpp"
#include "platform/KeyboardEvent.hpp"

namespace vistrel {
namespace {

using testing::FakeDesktop;

constexpr auto kFull = ZoomFitMode::fitScreen;

class ZoomFactor : public testing::StoreFixture {};

// The factor is limited to 12 before the stage starts, so the start request and the store agree on
// 12.0.
TEST_F(ZoomFactor, TwentyIsClampedAndStartsTheStageAtTwelve) {
    auto& s = makeStore();
    desktop.setMouseGlobal({100, 100});
    commands().setZoomFactor(20);
    EXPECT_TRUE(s.stageActive());
    EXPECT_EQ(stage->lastStart().extraZoom, 12.0);
    EXPECT_EQ(s.extraZoom(), 12.0);
}

TEST_F(ZoomFactor, HalfIsOneAndStartsNothingWhileIdle) {
    auto& s = makeStore();
    commands().setZoomFactor(0.5);
    EXPECT_EQ(s.extraZoom(), 1.0);
    EXPECT_FALSE(s.stageActive());
    EXPECT_TRUE(stage->calls.empty());
}

// On a running stage the factor is absolute: 0.5 becomes 1.0 and is anchored at the pointer's
// present place, not at the (100, 100) where the stage began. The status must end as the command's
// own text, although a scale report writes a status line too.
TEST_F(ZoomFactor, WhileActiveAppliesAtThePointerAndItsTextWins) {
    auto& s = makeStore();
    s.setShowToastNotifications(true);
    s.setSpokenCuesEnabled(true);
    desktop.setMouseGlobal({100, 100});
    commands().toggleStage(kFull, LatchEngine::opticalOnly);
    desktop.setMouseGlobal({640, 480});
    commands().setZoomFactor(0.5);
    const auto& call = stage->calls.back();
    EXPECT_EQ(call.name, "applyZoomAtPoint");
    EXPECT_EQ(call.absoluteFactor, 1.0);
    EXPECT_FALSE(call.multiplier);
    EXPECT_EQ(call.anchor, (Point{640, 480}));
    EXPECT_EQ(s.statusLine(), "Zoom 1.0x");
    EXPECT_EQ(visibleToast(), "Zoom 1.0x");
    EXPECT_EQ(spoken().back(), "1.0 x");
}

// 1.01 is stored as given but still counts as no extra zoom: it does not start the idle stage, and
// the next start falls back to the default of 2.5.
TEST_F(ZoomFactor, JustAboveOneCountsAsNoExtraZoomForTheNextStart) {
    auto& s = makeStore();
    desktop.setMouseGlobal({100, 100});
    commands().setZoomFactor(1.01);
    EXPECT_FALSE(s.stageActive());
    EXPECT_EQ(s.extraZoom(), 1.01);
    commands().toggleStage(kFull, LatchEngine::opticalOnly);
    EXPECT_EQ(stage->lastStart().extraZoom, 2.5);
}

// From idle, the step is only a signal to start. The stage opens at the default 2.5, not at 2.5 x
// 1.25 = 3.125.
TEST_F(ZoomFactor, StepWhileIdleStartsWithoutMultiplying) {
    auto& s = makeStore();
    desktop.setMouseGlobal({100, 100});
    commands().stepZoom(1.25);
    EXPECT_TRUE(s.stageActive());
    EXPECT_EQ(stage->lastStart().extraZoom, 2.5);
    EXPECT_EQ(stage->callNames(), (std::vector<std::string>{"start"}));
}

// The multiplier is passed on unresolved, and the anchor is the middle of the 1920 x 1080 screen
// even though the pointer is at (100, 100). setZoomFactor anchors at the pointer instead.
TEST_F(ZoomFactor, StepWhileActiveAnchorsAtTheStageScreenCentre) {
    makeStore();
    desktop.setMouseGlobal({100, 100});
    commands().toggleStage(kFull, LatchEngine::opticalOnly);
    commands().stepZoom(0.8);
    const auto& call = stage->calls.back();
    EXPECT_EQ(call.name, "applyZoomAtPoint");
    EXPECT_EQ(call.multiplier, 0.8);
    EXPECT_EQ(call.anchor, (Point{960, 540}));
}

// The queue stands still between the toggle and the exit, so the step comes 0.05 s after both.
// Leaving the stage does not clear the debounce.
TEST_F(ZoomFactor, IdleStartsAreDebouncedLikeTheToggle) {
    auto& s = makeStore();
    desktop.setMouseGlobal({100, 100});
    commands().toggleStage(kFull, LatchEngine::opticalOnly);
    commands().exitStage();
    queue.advance(0.05);
    commands().stepZoom(1.25);
    EXPECT_FALSE(s.stageActive());
}

class BoxZoom : public testing::StoreFixture {};

TEST_F(BoxZoom, IdleSelectionStartsARegionLockedStage) {
    auto& s = makeStore();
    s.setFitMode(ZoomFitMode::fitHorizontalWidth);
    s.setSpokenCuesEnabled(true);
    desktop.setMouseGlobal({500, 500});
    commands().beginBoxZoomSelection();
    // View coordinates have y up: (100, 980) is 100 points below the top.
    boxPanels.drag({100, 980}, {580, 710});
    const auto& start = stage->lastStart();
    EXPECT_TRUE(start.wholeDisplay);
    // The y axis flips on the 1080-point screen: the top is 1080 - 980 = 100 and the height 980 -
    // 710 = 270. The width is 580 - 100 = 480.
    EXPECT_EQ(start.regionGlobalRect, (Rect{100, 100, 480, 270}));
    EXPECT_EQ(start.extraZoom, 1.0);
    EXPECT_EQ(start.fitMode, kFull);
    EXPECT_EQ(s.fitMode(), kFull);
    EXPECT_EQ(prefs.value("Vistrel.fitMode"), PreferenceValue{std::string("fitScreen")});
    EXPECT_EQ(s.activeTargetLabel(), "Screen Region");
    // Both directions give the same scale: 1920 / 480 = 4 and 1080 / 270 = 4.
    EXPECT_EQ(s.stageZoomBadgeText(), "Box 4.0x");
    EXPECT_EQ(s.statusLine(), "Zoomed (Box 4.0x): Screen Region");
    EXPECT_EQ(spoken().back(), "Box zoomed");
}

// The box centre is (100 + 240, 100 + 135) = (340, 235), inside the window, while the pointer is
// outside it. A lookup by pointer would find no target.
TEST_F(BoxZoom, TargetIsTheWindowUnderTheBoxCentre) {
    auto& s = makeStore();
    addWindow(7, 42, "Synth", Rect{0, 0, 900, 700});
    desktop.setMouseGlobal({1500, 900});
    commands().beginBoxZoomSelection();
    boxPanels.drag({100, 980}, {580, 710});
    ASSERT_TRUE(stage->lastStart().target);
    EXPECT_EQ(stage->lastStart().target->windowID, 7u);
    EXPECT_EQ(s.activeTargetLabel(), "Synth");
}

// The box is drawn over a magnified picture, so the stage first maps it back to the source. The
// lock must use that result: the expected rectangle is the drawn (100, 100, 480, 270) halved.
TEST_F(BoxZoom, SelectionOnARunningStageLocksOntoTheMappedSource) {
    auto& s = makeStore();
    desktop.setMouseGlobal({100, 100});
    commands().toggleStage(kFull, LatchEngine::opticalOnly);
    stage->nextReportedScale = 6.0;
    commands().beginBoxZoomSelection();
    boxPanels.drag({100, 980}, {580, 710});
    ASSERT_GE(stage->calls.size(), 2u);
    EXPECT_EQ(stage->calls[stage->calls.size() - 2].name, "map");
    EXPECT_EQ(stage->calls.back().name, "applyRegionLock");
    EXPECT_EQ(stage->calls.back().rect, (Rect{50, 50, 240, 135}));
    EXPECT_EQ(s.statusLine(), "Box Zoom: Box 6.0x");
    // A later zoom reports without the region flag.
    stage->nextReportedScale.reset();
    // With the preset gone, the scale continues from the last one: 6.0 x 1.25 = 7.5.
    commands().stepZoom(1.25);
    EXPECT_EQ(s.stageZoomBadgeText(), "7.5x");
}

TEST_F(BoxZoom, CancelLeavesTheStoreUnchanged) {
    auto& s = makeStore();
    const auto before = s.statusDictionary();
    commands().beginBoxZoomSelection();
    boxPanels.keyDown(KeyCode::escape);
    EXPECT_EQ(s.statusDictionary(), before);
    EXPECT_TRUE(stage->calls.empty());
    // A drag smaller than the minimum is a cancellation too.
    commands().beginBoxZoomSelection();
    boxPanels.drag({100, 100}, {110, 110});
    EXPECT_TRUE(stage->calls.empty());
    EXPECT_EQ(boxPanels.openPanelCount(), 0u);
}

TEST_F(BoxZoom, NoScreenOpensNothing) {
    makeStore();
    desktop.setScreens({});
    desktop.setMainScreen(std::nullopt);
    commands().beginBoxZoomSelection();
    EXPECT_EQ(boxPanels.panelCount(), 0u);
}

// ---- double tap of Control ------------------------------------------------------

struct TapStep {
    double at;  // seconds from the start of the sequence
    enum class Kind { flags, key } kind;
    std::uint64_t flags;
};

// A sequence of key events and the number of stage calls it must cause. Steps must be in order of
// time, since the replay advances by the difference between neighbours.
struct DoubleTapCase {
    const char* name;
    std::vector<TapStep> steps;
    int toggles;
    bool enabled = true;
};

constexpr std::uint64_t kCtrl = EventFlags::control;
constexpr std::uint64_t kShift = EventFlags::shift;

TapStep press(double at, std::uint64_t flags = kCtrl) { return {at, TapStep::Kind::flags, flags}; }
TapStep release(double at) { return {at, TapStep::Kind::flags, 0}; }
TapStep key(double at) { return {at, TapStep::Kind::key, 0}; }

class DoubleTap : public testing::StoreFixture, public ::testing::WithParamInterface<DoubleTapCase> {};

TEST_P(DoubleTap, RecognisesOnlyTwoCleanPressesWithinTheWindow) {
    auto& s = makeStore();
    s.setDoubleTapCtrlEnabled(GetParam().enabled);
    desktop.setMouseGlobal({100, 100});
    double clock = 0;
    for (const auto& step : GetParam().steps) {
        // Step times are absolute, while the queue takes a duration. Steps at 0, 0.05, 0.2 and
        // 0.25 advance it by 0, 0.05, 0.15 and 0.05.
        queue.advance(step.at - clock);
        clock = step.at;
        if (step.kind == TapStep::Kind::key) {
            monitors.keyDown(KeyCode::c);
        } else {
            monitors.flagsChanged(step.flags);
        }
    }
    // Each toggle either starts the stage or, when it runs, stops it.
    EXPECT_EQ(static_cast<int>(stage->calls.size()), GetParam().toggles);
}

// Repeated Control reports without a release count as one press, and another key or Shift spoils
// the sequence. A recognised pair is used up, so the third of three presses only opens a new pair.
// With four, the presses at 0 and 0.1 make the first toggle and those at 0.24 and 0.34 the second,
// far enough apart to pass the debounce. The lambda names the tests, so case names must be unique
// and without spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, DoubleTap,
    ::testing::Values(
        DoubleTapCase{"twoPresses200ms", {press(0), release(0.05), press(0.2), release(0.25)}, 1},
        DoubleTapCase{"twoPresses400ms", {press(0), release(0.05), press(0.4), release(0.45)}, 0},
        DoubleTapCase{"heldControlIsOnePress", {press(0), press(0.1), press(0.2), press(0.3), release(0.35)}, 0},
        DoubleTapCase{"controlKeyControl", {press(0), key(0.05), release(0.1), press(0.2)}, 0},
        DoubleTapCase{"controlShiftTwice",
                      {press(0, kCtrl | kShift), release(0.05), press(0.1, kCtrl | kShift), release(0.15)}, 0},
        DoubleTapCase{"shiftBetweenSpoilsTheTap", {press(0), release(0.05), press(0.1, kShift), release(0.12), press(0.2)}, 0},
        DoubleTapCase{"threeQuickPresses",
                      {press(0), release(0.05), press(0.1), release(0.15), press(0.2), release(0.25)}, 1},
        DoubleTapCase{"fourQuickPressesToggleTwice",
                      {press(0), release(0.02), press(0.1), release(0.12), press(0.24), release(0.26), press(0.34)}, 2},
        DoubleTapCase{"disabledRecordsNothing", {press(0), release(0.05), press(0.2)}, 0, false}),
    [](const auto& info) { return info.param.name; });

// A plain test on the parameterised fixture, so GetParam() must not be used here. Double tap is
// left at its default, which is on.
TEST_F(DoubleTap, TogglesWithTheCurrentFitAndNoForce) {
    auto& s = makeStore();
    s.setEngineMode(ZoomEngineMode::smartHybrid);
    addWindow(7, 42, "Editor", Rect{300, 200, 600, 400});
    desktop.setMouseGlobal({400, 300});
    monitors.flagsChanged(kCtrl);
    monitors.flagsChanged(0);
    queue.advance(0.2);
    monitors.flagsChanged(kCtrl);
    // Not forced: the hybrid engine resizes the editor natively.
    EXPECT_EQ(commands().savedNativeFrames().count(7), 1u);
}

// ---- profiles and filters ------------------------------------------------------

class Profiles : public testing::StoreFixture {};

TEST_F(Profiles, LowVisionThenStudioRoundTrip) {
    auto& s = makeStore();
    s.setEngineMode(ZoomEngineMode::nativeFrame);
    commands().applyProfile(ZoomProfile::lowVision);
    EXPECT_TRUE(s.lowVisionProfile());
    EXPECT_EQ(s.engineMode(), ZoomEngineMode::opticalStage);
    EXPECT_EQ(s.panMode(), ZoomPanMode::cursorFollow);
    EXPECT_EQ(s.filterMode(), VisionFilterMode::yellowOnBlack);
    EXPECT_TRUE(s.spokenCuesEnabled() && s.cursorHaloEnabled() && s.readingRailEnabled());
    EXPECT_EQ(s.extraZoom(), 1.5);
    EXPECT_EQ(s.statusLine(), "Pelko / Low-Vision Comfort Mode active");
    EXPECT_EQ(visibleToast(), "Low-Vision Comfort Mode enabled (Double-Tap Control to Zoom)");
    EXPECT_EQ(toasts.panel().accent, RGBAColor::systemYellow());
    EXPECT_EQ(spoken().back(),
              "Low vision comfort mode enabled. Double tap Control to zoom any window full screen.");
    EXPECT_EQ(prefs.value("Vistrel.filterMode"), PreferenceValue{std::string("yellowOnBlack")});
    EXPECT_EQ(stage->prefsHistory.back(),
              (StageVisualPrefs{VisionFilterMode::yellowOnBlack, true, true, true,
                                         ZoomPanMode::cursorFollow, true, StageScalingMode::edges}));
    EXPECT_EQ(prefs.value("Vistrel.scaling"), PreferenceValue{std::string("edges")});

    // Turned off first, so a studio profile that switched it on again would be caught.
    s.setDoubleTapCtrlEnabled(false);
    commands().applyProfile(ZoomProfile::studio);
    EXPECT_FALSE(s.lowVisionProfile());
    EXPECT_EQ(s.panMode(), ZoomPanMode::locked);
    EXPECT_EQ(s.filterMode(), VisionFilterMode::normal);
    EXPECT_FALSE(s.spokenCuesEnabled() || s.cursorHaloEnabled() || s.readingRailEnabled());
    EXPECT_EQ(s.extraZoom(), 1.0);
    EXPECT_FALSE(s.doubleTapCtrlEnabled());  // studio leaves it alone
    EXPECT_EQ(s.scalingMode(), StageScalingMode::edges);  // and the scaling, a matter of taste
    EXPECT_EQ(s.statusLine(), "Studio / DAW Mode active");
    EXPECT_EQ(visibleToast(), "Studio / DAW Mode active (F3 Zoom \u00B7 Alt+F3 Box-Zoom)");
}

TEST_F(Profiles, LowVisionKeepsAHigherZoom) {
    auto& s = makeStore();
    s.setExtraZoom(3.0);
    commands().applyProfile(ZoomProfile::lowVision);
    EXPECT_EQ(s.extraZoom(), 3.0);
}

// The filters form a ring of five, so the fifth step returns to normal and a sixth begins again at
// Smart Invert. Toasts ignore their setting here, while speech waits for spoken cues to be
// enabled.
TEST_F(Profiles, FiveFilterCyclesToastEvenWithToastsOff) {
    auto& s = makeStore();
    ASSERT_FALSE(s.showToastNotifications());
    std::vector<std::string> statuses;
    for (int i = 0; i < 5; ++i) {
        commands().cycleVisionFilter();
        statuses.push_back(s.statusLine());
    }
    EXPECT_EQ(toastsShown(), 5);
    EXPECT_EQ(s.filterMode(), VisionFilterMode::normal);
    EXPECT_EQ(statuses, (std::vector<std::string>{"Filter: Smart Invert (Glare-Shield)",
                                                  "Filter: Yellow on Black (Clinical)",
                                                  "Filter: Amber Night Contrast", "Filter: High-Contrast Grayscale",
                                                  "Filter: Normal Crisp"}));
    EXPECT_TRUE(spoken().empty());
    s.setSpokenCuesEnabled(true);
    commands().cycleVisionFilter();
    EXPECT_EQ(spoken().back(), "Filter Smart Invert (Glare-Shield)");
}

}  // namespace
}  // namespace vistrel

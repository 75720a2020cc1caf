/*
 * Presses the zoom toggle and exit commands against a fake desktop and checks which of two routes
 * they take. The optical route starts, refits or stops a recording stage; the native route resizes
 * the window itself and keeps its earlier frame in savedNativeFrames until it is restored. Engine
 * mode, filter, extra zoom, the window under the pointer and a forced latch decide between them.
 * The store must exist before any command, and a repeated toggle is accepted only once the
 * debounce has passed.
 */
#include <gtest/gtest.h>

#include "StoreFixture.hpp"
#include "geometry/DesktopCoords.hpp"

namespace vistrel {
namespace {

using testing::FakeDesktop;
using testing::RecordingStageControl;

constexpr auto kFull = ZoomFitMode::fitScreen;
constexpr auto kWidth = ZoomFitMode::fitHorizontalWidth;

class ZoomToggle : public testing::StoreFixture {
protected:
    // A resizable editor window of process 42 under the pointer.
    void editorUnderPointer(Rect frame = {300, 200, 600, 400}, std::string owner = "Editor") {
        addWindow(7, 42, std::move(owner), frame, "notes.txt");
        desktop.setMouseGlobal(frame.center());
    }
    // The default of 0.2 s is longer than the debounce, which refuses a press after 0.1 s and
    // accepts one after 0.13 s. Call it between two toggles that should both count.
    void later(double seconds = 0.2) { queue.advance(seconds); }
    // The editor (7, at 100,100) and the viewer (8, at 1200,600) both zoomed
    // by the native engine, the viewer last, with the pointer on it.
    void zoomEditorAndViewerNatively() {
        // Uses the fixture's existing store, so makeStore() must have run before this helper.
        store->setEngineMode(ZoomEngineMode::nativeFrame);
        addWindow(7, 42, "Editor", Rect{100, 100, 400, 300});
        addWindow(8, 43, "Viewer", Rect{1200, 600, 400, 300});
        desktop.setMouseGlobal({200, 200});
        commands().toggleStage(kFull, LatchEngine::bySettings);
        later();
        // The editor now covers the screen; put the pointer where only the
        // zoomed editor is, then zoom the viewer from its own spot by moving
        // it to the front.
        desktop.setMouseGlobal({1300, 700});
        desktop.removeWindow(8);
        addWindow(8, 43, "Viewer", Rect{1200, 600, 400, 300});
        commands().toggleStage(kFull, LatchEngine::bySettings);
        // A failed ASSERT leaves only this helper, not the calling test, so callers wrap the call
        // in ASSERT_NO_FATAL_FAILURE. No time passes after the second toggle; a caller that
        // toggles again needs later() first.
        ASSERT_EQ(commands().savedNativeFrames().size(), 2u);
    }
};

// A refused press does not restart the debounce: the third press comes only 0.03 s after the
// refused one, but 0.13 s after the accepted one, and it counts.
TEST_F(ZoomToggle, SecondPressWithinDebounceDoesNothingAtAll) {
    makeStore();
    editorUnderPointer();
    commands().toggleStage(kFull, LatchEngine::opticalOnly);
    const int queries = desktop.trustQueries();
    queue.advance(0.1);
    commands().toggleStage(kFull, LatchEngine::opticalOnly);
    EXPECT_EQ(desktop.trustQueries(), queries);  // not even a permission refresh
    EXPECT_EQ(stage->callNames(), (std::vector<std::string>{"start"}));
    queue.advance(0.03);  // 0.13 s after the first: accepted
    commands().toggleStage(kFull, LatchEngine::opticalOnly);
    EXPECT_EQ(stage->callNames(), (std::vector<std::string>{"start", "stop"}));
}

// The fit decides what a press does on a running stage. Another fit goes through updateZoomAndFit
// without a stop and is saved as the new preference; the same fit stops the stage and clears the
// target label and the extra zoom.
TEST_F(ZoomToggle, SameFitExitsOtherFitRefits) {
    auto& s = makeStore();
    editorUnderPointer();
    commands().toggleStage(kFull, LatchEngine::opticalOnly);
    ASSERT_TRUE(s.stageActive());
    const std::string badge = s.stageZoomBadgeText();

    later();
    commands().toggleStage(kWidth, LatchEngine::opticalOnly);
    EXPECT_TRUE(s.stageActive());
    EXPECT_EQ(s.fitMode(), kWidth);
    EXPECT_EQ(s.statusLine(), "Horizontal Width Stage");
    ASSERT_EQ(stage->calls.back().name, "updateZoomAndFit");
    EXPECT_EQ(stage->calls.back().fit, kWidth);
    EXPECT_EQ(prefs.value("Vistrel.fitMode"), PreferenceValue{std::string("fitHorizontalWidth")});

    later();
    commands().toggleStage(kWidth, LatchEngine::opticalOnly);
    EXPECT_FALSE(s.stageActive());
    EXPECT_EQ(stage->calls.back().name, "stop");
    EXPECT_EQ(s.extraZoom(), 1.0);
    EXPECT_EQ(s.activeTargetLabel(), "");
    EXPECT_EQ(s.statusLine(), VistrelStore::kReadyText);
    EXPECT_EQ(s.stageZoomBadgeText(), badge);  // the badge keeps its last value
}

TEST_F(ZoomToggle, OpticalStartReportsTheWindowAndItsFirstScale) {
    auto& s = makeStore();
    s.setShowToastNotifications(true);
    s.setSpokenCuesEnabled(true);
    editorUnderPointer();
    commands().toggleStage(kFull, LatchEngine::opticalOnly);

    const auto& start = stage->lastStart();
    ASSERT_TRUE(start.target);
    EXPECT_EQ(start.target->windowID, 7u);
    EXPECT_FALSE(start.wholeDisplay);
    // This is the zoom asked for on top of the fit. The 2.7 in the store further down comes back
    // from the stage as its first scale report.
    EXPECT_EQ(start.extraZoom, 1.0);
    EXPECT_EQ(s.activeTargetLabel(), "Editor - notes.txt");
    // 600 x 400 fitted on 1920 x 1080: scale 2.7.
    EXPECT_EQ(s.stageZoomBadgeText(), "2.7x");
    // The smaller ratio wins, so that the whole window stays visible: 1920 / 600 = 3.2 against
    // 1080 / 400 = 2.7.
    EXPECT_DOUBLE_EQ(s.extraZoom(), 2.7);
    EXPECT_EQ(s.statusLine(), "Zoomed (2.7x): Editor - notes.txt");
    EXPECT_EQ(visibleToast(), "Full Screen: Editor - notes.txt");
    EXPECT_EQ(spoken(), (std::vector<std::string>{"Zoomed in, Editor"}));
}

// Without a window there is nothing to fit, and a zoom of 1.0 would change nothing on screen, so
// the start uses the default of 2.5.
TEST_F(ZoomToggle, NoWindowMagnifiesTheWholeScreenAtTheDefaultZoom) {
    auto& s = makeStore();
    s.setSpokenCuesEnabled(true);
    desktop.setMouseGlobal({100, 100});
    commands().toggleStage(kFull, LatchEngine::bySettings);
    const auto& start = stage->lastStart();
    EXPECT_FALSE(start.target);
    EXPECT_TRUE(start.wholeDisplay);
    EXPECT_EQ(start.extraZoom, 2.5);
    EXPECT_EQ(s.activeTargetLabel(), "Whole Screen");
    EXPECT_EQ(spoken(), (std::vector<std::string>{"Zoomed in, screen"}));
    EXPECT_EQ(visibleToast(), "");  // toasts are off by default
}

struct NaturalFitCase {
    const char* name;
    ZoomFitMode fit;
    double extraZoomBefore;
    bool wholeDisplay;
    double startZoom;
};

class NaturalFit : public ZoomToggle, public ::testing::WithParamInterface<NaturalFitCase> {};

TEST_P(NaturalFit, LargeWindowsMagnifyTheDisplayInstead) {
    auto& s = makeStore();
    // The window is 1100 high on a screen of 1080, so fitting all of it would give 1080 / 1100,
    // about 0.98, and shrink it. Its centre is still on the screen, at (960, 540), so the pointer
    // finds it.
    editorUnderPointer({60, -10, 1800, 1100});
    s.setExtraZoom(GetParam().extraZoomBefore);
    commands().toggleStage(GetParam().fit, LatchEngine::opticalOnly);
    const auto& start = stage->lastStart();
    EXPECT_EQ(start.wholeDisplay, GetParam().wholeDisplay);
    EXPECT_DOUBLE_EQ(start.extraZoom, GetParam().startZoom);
    EXPECT_EQ(s.activeTargetLabel(), "Editor - notes.txt");
}

// 1.01 is treated as no extra zoom and gives way to the default, while 3.0 is kept. The width fit
// still enlarges this window, by 1920 / 1800 or about 1.07, so it stays with the window.
INSTANTIATE_TEST_SUITE_P(Table, NaturalFit,
                         ::testing::Values(NaturalFitCase{"fullScreenAtDefault", kFull, 1.0, true, 2.5},
                                           NaturalFitCase{"fullScreenKeepsExtraZoom", kFull, 3.0, true, 3.0},
                                           NaturalFitCase{"extraZoomAtLimitUsesDefault", kFull, 1.01, true, 2.5},
                                           NaturalFitCase{"horizontalWidthFitsTheWindow", kWidth, 1.0, false, 1.0}),
                         [](const auto& info) { return info.param.name; });

struct EngineCase {
    const char* name;
    ZoomEngineMode engine;
    std::string owner;
    bool sizeSettable;
    bool trusted;
    VisionFilterMode filter;
    double extraZoom;
    bool forceOptical;
    bool native;
};

class EngineChoice : public ZoomToggle, public ::testing::WithParamInterface<EngineCase> {};

// The two checks are opposites: a native zoom leaves the stage idle and saves a frame, an optical
// one runs the stage and saves none. A case that did both or neither would fail.
TEST_P(EngineChoice, PicksNativeOrOptical) {
    const auto& c = GetParam();
    auto& s = makeStore();
    s.setEngineMode(c.engine);
    s.setFilterMode(c.filter);
    s.setExtraZoom(c.extraZoom);
    auto w = FakeDesktop::makeWindow(7, 42, c.owner, "", Rect{300, 200, 600, 400});
    w.sizeSettable = c.sizeSettable;
    desktop.addWindow(w);
    desktop.setMouseGlobal({400, 300});
    desktop.setTrusted(c.trusted);
    commands().toggleStage(kFull, c.forceOptical ? LatchEngine::opticalOnly : LatchEngine::bySettings);
    EXPECT_EQ(s.stageActive(), !c.native);
    EXPECT_EQ(commands().savedNativeFrames().count(7), c.native ? 1u : 0u);
}

constexpr auto kHybrid = ZoomEngineMode::smartHybrid;
constexpr auto kNative = ZoomEngineMode::nativeFrame;
constexpr auto kOptical = ZoomEngineMode::opticalStage;
constexpr auto kNormal = VisionFilterMode::normal;

// The hybrid engine goes native only when nothing speaks against it: a forced latch, a listed host
// as owner, a filter, extra zoom or a fixed size each lead to the optical stage. An extra zoom of
// 1.02 is already enough, where 1.01 counts as none at a stage start. The native engine ignores
// owner, filter and extra zoom, but still falls back to the stage when the window cannot be
// resized or the desktop is not trusted.
INSTANTIATE_TEST_SUITE_P(
    Table, EngineChoice,
    ::testing::Values(EngineCase{"hybridResizableEditor", kHybrid, "Editor", true, true, kNormal, 1.0, false, true},
                      EngineCase{"hybridForcedOptical", kHybrid, "Editor", true, true, kNormal, 1.0, true, false},
                      EngineCase{"hybridLiveHost", kHybrid, "Ableton Live 12", true, true, kNormal, 1.0, false, false},
                      EngineCase{"hybridReaper", kHybrid, "REAPER", true, true, kNormal, 1.0, false, false},
                      EngineCase{"hybridLogicAloneIsNotAHost", kHybrid, "Logic", true, true, kNormal, 1.0, false, true},
                      EngineCase{"hybridLogicPro", kHybrid, "Logic Pro", true, true, kNormal, 1.0, false, false},
                      EngineCase{"hybridAmberNight", kHybrid, "Editor", true, true, VisionFilterMode::amberNight, 1.0,
                                 false, false},
                      EngineCase{"hybridExtraZoom", kHybrid, "Editor", true, true, kNormal, 1.02, false, false},
                      EngineCase{"hybridFixedSize", kHybrid, "Editor", false, true, kNormal, 1.0, false, false},
                      EngineCase{"nativeWithFilter", kNative, "Live", true, true, VisionFilterMode::grayscale, 3.0,
                                 false, true},
                      EngineCase{"nativeFixedSizeGoesOptical", kNative, "Editor", false, true, kNormal, 1.0, false,
                                 false},
                      EngineCase{"nativeUntrustedGoesOptical", kNative, "Editor", true, false, kNormal, 1.0, false,
                                 false},
                      EngineCase{"opticalAlways", kOptical, "Editor", true, true, kNormal, 1.0, false, false}),
    [](const auto& info) { return info.param.name; });

TEST_F(ZoomToggle, HybridResizesAndRestoresAWindowThatMovesItself) {
    auto& s = makeStore();
    s.setEngineMode(kHybrid);
    s.setShowToastNotifications(true);
    s.setSpokenCuesEnabled(true);
    auto w = FakeDesktop::makeWindow(7, 42, "Editor", "notes.txt", Rect{300, 200, 600, 400});
    // The fake moves the window by this offset when it is resized. Setting the position once and
    // then the size would leave it 40 and 30 points off, so both the fit and the restore must end
    // at the exact frame.
    w.shiftOnResize = {-40, -30};
    desktop.addWindow(w);
    desktop.setMouseGlobal({500, 400});
    // A panel takes the top 25 points of the screen.
    auto screen = FakeDesktop::screen(1920, 1080);
    // This rectangle has y up from the bottom, while window frames have y down from the top: the
    // usable area starts at 1080 - 1055 = 25 in window coordinates.
    screen.visibleFrame = Rect{0, 0, 1920, 1055};
    desktop.setScreens({screen});

    commands().toggleStage(kFull, LatchEngine::bySettings);
    EXPECT_FALSE(s.stageActive());
    EXPECT_EQ(desktop.frameOf(7), (Rect{0, 25, 1920, 1055}));
    EXPECT_EQ(commands().savedNativeFrames().at(7), (Rect{300, 200, 600, 400}));
    EXPECT_EQ(s.statusLine(), "Native Full Screen: Editor");
    EXPECT_EQ(s.activeTargetLabel(), "Editor");
    EXPECT_EQ(visibleToast(), "Full Screen: Editor");
    EXPECT_EQ(spoken().back(), "Full Screen, Editor");
    const auto calls = desktop.calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "activate 42");
    EXPECT_EQ(calls[1], "raise 7");

    later();
    // The pointer at (500, 400) lies inside both the original and the enlarged frame, so this
    // press finds the same window and takes the restore path.
    commands().toggleStage(kFull, LatchEngine::bySettings);
    EXPECT_EQ(desktop.frameOf(7), (Rect{300, 200, 600, 400}));
    EXPECT_TRUE(commands().savedNativeFrames().empty());
    EXPECT_EQ(s.statusLine(), "Restored Editor");
    EXPECT_EQ(s.activeTargetLabel(), "");
    EXPECT_EQ(spoken().back(), "Restored");
}

// The forced latch starts the stage over the enlarged window and leaves its saved frame alone, so
// a later native toggle or exit can still restore it.
TEST_F(ZoomToggle, ForcedOpticalNeverRestoresANativeZoom) {
    auto& s = makeStore();
    s.setEngineMode(kHybrid);
    editorUnderPointer();
    commands().toggleStage(kFull, LatchEngine::bySettings);
    ASSERT_EQ(commands().savedNativeFrames().size(), 1u);
    later();
    commands().toggleStage(kFull, LatchEngine::opticalOnly);
    EXPECT_TRUE(s.stageActive());
    EXPECT_EQ(commands().savedNativeFrames().size(), 1u);
}

// The filter closes the restore path, but the native engine resizes whatever the filter. The
// second press is therefore a new fit: the window already fills the area and does not move, and
// its enlarged frame is saved over the first one.
TEST_F(ZoomToggle, NonNormalFilterSkipsRestoreAndRefitsReplacingTheSavedFrame) {
    auto& s = makeStore();
    s.setEngineMode(kNative);
    editorUnderPointer();
    commands().toggleStage(kFull, LatchEngine::bySettings);
    const Rect zoomed = *desktop.frameOf(7);
    later();
    s.setFilterMode(VisionFilterMode::amberNight);
    commands().toggleStage(kFull, LatchEngine::bySettings);
    EXPECT_FALSE(s.stageActive());
    EXPECT_EQ(desktop.frameOf(7), zoomed);
    EXPECT_EQ(commands().savedNativeFrames().at(7), zoomed);  // the original frame is lost, as the rule says
}

TEST_F(ZoomToggle, HorizontalWidthNativeFitKeepsTopEdgeAndHeight) {
    auto& s = makeStore();
    s.setEngineMode(kNative);
    auto screen = FakeDesktop::screen(1920, 1080);
    screen.visibleFrame = Rect{0, 100, 1920, 900};  // top-left y 80 .. 980
    desktop.setScreens({screen});
    // The editor spans y 200 to 800, within the usable 80 to 980, so only its x and width change,
    // to 0 and 1920.
    editorUnderPointer({300, 200, 700, 600});
    commands().toggleStage(kWidth, LatchEngine::bySettings);
    EXPECT_EQ(desktop.frameOf(7), (Rect{0, 200, 1920, 600}));
    EXPECT_EQ(s.statusLine(), "Native Horizontal Width: Editor");
    EXPECT_EQ(s.fitMode(), kWidth);
}

// The stage is called directly, so its scale report is the only thing that reaches the store.
// Extra zoom is held between 1.0 and 12.0, while badge and status show the reported figure. The
// preset overrides the factor: 2.7 x 2.0 would be 5.4, not 14.0.
TEST_F(ZoomToggle, ScaleReportClampsExtraZoomButNotTheBadge) {
    auto& s = makeStore();
    editorUnderPointer();
    commands().toggleStage(kFull, LatchEngine::opticalOnly);
    stage->nextReportedScale = 14.0;
    stage->applyZoomAtPoint(2.0, std::nullopt, std::nullopt);
    EXPECT_EQ(s.extraZoom(), 12.0);
    EXPECT_EQ(s.stageZoomBadgeText(), "14.0x");
    EXPECT_EQ(s.statusLine(), "Zoomed (14.0x): Editor - notes.txt");
    stage->nextReportedScale = 0.5;
    stage->applyZoomAtPoint(0.5, std::nullopt, std::nullopt);
    EXPECT_EQ(s.extraZoom(), 1.0);
    EXPECT_EQ(s.stageZoomBadgeText(), "0.5x");
}

// No time passes after the toggle, so this also shows that the debounce does not hold back an
// exit.
TEST_F(ZoomToggle, EscapeOnTheStageExits) {
    auto& s = makeStore();
    s.setShowToastNotifications(true);
    editorUnderPointer();
    commands().toggleStage(kFull, LatchEngine::opticalOnly);
    stage->pressEscape();
    EXPECT_FALSE(s.stageActive());
    EXPECT_EQ(s.statusLine(), VistrelStore::kReadyText);
    EXPECT_EQ(visibleToast(), "Restored");
}

// The press is used up by closing the selection; it does not go on to start the stage.
TEST_F(ZoomToggle, OpenBoxSelectionIsCancelledSilently) {
    auto& s = makeStore();
    editorUnderPointer();
    commands().beginBoxZoomSelection();
    ASSERT_EQ(boxPanels.openPanelCount(), 1u);
    commands().toggleStage(kFull, LatchEngine::opticalOnly);
    EXPECT_EQ(boxPanels.openPanelCount(), 0u);
    EXPECT_FALSE(s.stageActive());
    EXPECT_TRUE(stage->calls.empty());
}

TEST_F(ZoomToggle, ExitWhileIdleRestoresOnlyTheWindowUnderThePointerWhateverTheFilter) {
    auto& s = makeStore();
    ASSERT_NO_FATAL_FAILURE(zoomEditorAndViewerNatively());

    // A toggle would skip the restore under this filter, but exitStage does not look at it. The
    // pointer is still at (1300, 700), on the viewer, so the editor stays enlarged.
    s.setFilterMode(VisionFilterMode::grayscale);
    commands().exitStage();
    EXPECT_EQ(desktop.frameOf(8), (Rect{1200, 600, 400, 300}));
    EXPECT_EQ(commands().savedNativeFrames().count(7), 1u);
    EXPECT_EQ(s.statusLine(), "Restored Viewer");
}

// Quitting from the tray menu happens with the pointer over the menu, far
// from any zoomed window: each one still gets its frame back.
TEST_F(ZoomToggle, PuttingEverythingBackRestoresEveryZoomedWindowWhereverThePointerIs) {
    makeStore();
    ASSERT_NO_FATAL_FAILURE(zoomEditorAndViewerNatively());
    later();

    desktop.setMouseGlobal({5, 5});
    commands().putEverythingBack();
    EXPECT_EQ(desktop.frameOf(7), (Rect{100, 100, 400, 300}));
    EXPECT_EQ(desktop.frameOf(8), (Rect{1200, 600, 400, 300}));
    EXPECT_TRUE(commands().savedNativeFrames().empty());
    // Quitting waits for this before the process goes.
    EXPECT_TRUE(commands().hasNativeFramesSettling());
    // The frames are back and the saved map is empty before this, yet the windows count as
    // settling until their completions have run.
    desktop.runFrameCompletions();
    EXPECT_FALSE(commands().hasNativeFramesSettling());
}

TEST_F(ZoomToggle, ExitWhileIdleWithNothingSavedChangesNothing) {
    auto& s = makeStore();
    editorUnderPointer();
    const std::string status = s.statusLine();
    commands().exitStage();
    EXPECT_EQ(s.statusLine(), status);
    EXPECT_TRUE(stage->calls.empty());
}

TEST_F(ZoomToggle, MissingOwnerNameGivesEmptyNames) {
    auto& s = makeStore();
    s.setEngineMode(kNative);
    editorUnderPointer({300, 200, 600, 400}, "");
    commands().toggleStage(kFull, LatchEngine::bySettings);
    later();
    commands().toggleStage(kFull, LatchEngine::bySettings);
    // The empty name is used as it is, with no substitute text, so the line ends in the space
    // before it.
    EXPECT_EQ(s.statusLine(), "Restored ");
}

}  // namespace
}  // namespace vistrel

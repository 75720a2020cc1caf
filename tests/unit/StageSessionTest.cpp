/*
 * Drives the stage controller through a harness of fakes for the desktop, capture, panels, input
 * hook, toasts and main queue, and checks a session from its start to its stop. A start asks for
 * the shareable content, makes a stream from the answer, adopts the stream once its start
 * completes and reveals the panel at the first drawn frame. Tests that call startLive begin with a
 * running stream; those that call startStage give each answer themselves. Posted main-queue work
 * waits until the queue is run or advanced, so checks on either side of that tell immediate
 * effects from deferred ones.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "FakeCaptureSurface.hpp"
#include "StageHarness.hpp"
#include "stage/StageCanvasView.hpp"
#include "stage/StageCapturePlan.hpp"

namespace vistrel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// The element is derived from the window id so that a test can tell which window was raised: the
// default id 31 gives WindowElement 931, which the first test expects among the raised windows.
TargetWindowInfo window(std::int32_t pid, Rect globalBounds, std::uint32_t id = 31) {
    TargetWindowInfo t;
    t.windowID = id;
    t.pid = pid;
    t.globalBounds = globalBounds;
    t.axWindow = WindowElement{900u + id};
    return t;
}

// The default pid 77 marks the first session; tests that start a second one pass 88, so that the
// two can be told apart in the snapshot.
StageStartOptions windowStage(Rect bounds, std::int32_t pid = 77) {
    StageStartOptions o;
    o.target = window(pid, bounds);
    return o;
}

// Sets no target, so the capture covers the display and the scale on screen is the extra zoom
// itself: 2.0 here gives a scale of 2, where windowStage gets its scale from fitting the window to
// the screen.
StageStartOptions wholeDisplay(double extraZoom = 1.0) {
    StageStartOptions o;
    o.wholeDisplay = true;
    o.extraZoom = extraZoom;
    return o;
}

// ---- Start, reveal, stop ------------------------------------------------------

TEST(StageSession, StartPutsTransparentPanelUpAndRevealsItAfterTheFirstFrame) {
    StageHarness h;
    h.startLive(windowStage({100, 100, 500, 400}));
    auto& c = h.controller();
    ASSERT_TRUE(c.isActive());
    // 31 is the default id given by window(); the pid 77 and the element 931 below come from the
    // same target.
    EXPECT_EQ(c.activeWindowID(), 31u);
    EXPECT_TRUE(c.hasAdoptedStream());
    EXPECT_THAT(h.host.activated(), ElementsAre(77));
    EXPECT_THAT(h.host.raised(), ElementsAre(WindowElement{931}));
    EXPECT_TRUE(h.hook.isInstalled());
    // The reported scale is the fit of the window to the screen: a 500 by 400 window on a 2000 by
    // 1600 screen gives 4 on both axes.
    EXPECT_THAT(h.scaleReports, ElementsAre(std::pair{4.0, false}));

    auto panel = h.stagePanel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->onScreen);
    EXPECT_EQ(panel->frame, h.screenFrame);
    // Running everything that is pending without a frame shows that neither the adopted stream nor
    // elapsed work reveals the panel; that takes a drawn frame.
    h.settle();
    EXPECT_EQ(panel->alpha, 0.0) << "no frame yet: the panel must stay transparent";

    // 200 by 160 differs on purpose from the 500 by 400 capture rect, so the texSize check below
    // can pass only if the size is taken from the frame itself.
    ASSERT_TRUE(h.deliverFrame(200, 160));
    h.settle();
    EXPECT_EQ(panel->alpha, 1.0);
    ASSERT_EQ(h.stageBackend()->drawCount(), 1u);
    const auto draw = h.stageBackend()->draws().front();
    EXPECT_EQ(draw.uniforms.texSize, (std::array<float, 2>{200, 160})) << "texSize is the frame's pixels";
    // The uniforms must carry the same scale that was reported at the start, or the picture and
    // the reported zoom would disagree.
    EXPECT_EQ(draw.uniforms.scaleAndFilter[0], 4.0f);
}

// Stopping has two halves. The hook, the panels, the adopted stream and the kept frame go within
// the call, while the stream's own stop is posted to the main queue, hence the count of 0 before
// runPending and 1 after it.
TEST(StageSession, StopReleasesEverythingAndForgetsTheFrame) {
    StageHarness h;
    h.startLive(windowStage({100, 100, 500, 400}));
    h.deliverFrame();
    h.settle();
    ASSERT_TRUE(h.controller().latestCapturedFrame());
    auto stream = h.capture.lastStream();

    h.controller().stopStage(StageStop::silent);
    EXPECT_FALSE(h.controller().isActive());
    EXPECT_FALSE(h.hook.isInstalled());
    EXPECT_FALSE(h.stagePanel()->onScreen);
    EXPECT_TRUE(h.stagePanel()->destroyed);
    EXPECT_FALSE(h.panels.last(StagePanelKind::cornerPill)->onScreen);
    EXPECT_FALSE(h.controller().latestCapturedFrame());
    EXPECT_FALSE(h.controller().hasAdoptedStream());
    EXPECT_EQ(stream->stopCount(), 0) << "the stream is stopped in a later main-queue task";
    h.mainQueue.runPending();
    EXPECT_EQ(stream->stopCount(), 1);
    // finish returns the contract violations that the fakes logged, so an empty list also says
    // that the stream was not stopped twice and that no panel was destroyed while on screen.
    EXPECT_THAT(h.finish(), IsEmpty());
}

// A start goes through the full stop of the running session before it sets up its own. The first
// stream's stop is a posted task, and its count is already 1 here because startLive runs the main
// queue on its way.
TEST(StageSession, StartWhileRunningStopsTheOldSessionFirst) {
    StageHarness h;
    h.startLive(windowStage({100, 100, 500, 400}, 77));
    auto firstPanel = h.stagePanel();
    auto firstStream = h.capture.lastStream();
    const auto firstID = h.controller().stageSessionID();

    h.startLive(windowStage({200, 200, 600, 400}, 88));
    EXPECT_TRUE(firstPanel->destroyed);
    EXPECT_EQ(firstStream->stopCount(), 1);
    // Both the stop and the start advance the id, so callbacks that remember an older id can be
    // told from current ones even when a stop is not followed by a start. From an id of 5 the
    // restart would lead to 7.
    EXPECT_EQ(h.controller().stageSessionID(), firstID + 2) << "one step for the stop, one for the start";
    EXPECT_NE(h.stagePanel(), firstPanel);
    EXPECT_EQ(h.controller().snapshotCopy().targetPID, 88);
    // The hook is installed anew for the second session and not carried over from the first, so
    // the count is 2.
    EXPECT_EQ(h.hook.installCount(), 2);
}

// Builds a race by hand: a draw of the first session is held halfway, the session is replaced, and
// the draw is then let go so that its first-frame callback arrives when another panel is up.
TEST(StageSession, LateFirstFrameOfTheOldSessionDoesNotRevealTheNewPanel) {
    StageHarness h;
    h.startLive(windowStage({100, 100, 500, 400}));
    auto oldBackend = h.stageBackend();
    // The hold must be in place before the frame is delivered, or the draw could finish and reveal
    // the old panel before the restart.
    oldBackend->holdDraws();
    ASSERT_TRUE(h.deliverFrame());
    // The frame passes through the capture queue before it is drawn. Waiting for that queue and
    // then for the held draw makes sure that the old render thread is really inside its draw when
    // the session is replaced.
    h.controller().captureQueue().waitUntilIdle();
    oldBackend->waitForHeldDraw();

    h.startLive(windowStage({200, 200, 600, 400}, 88));
    auto newPanel = h.stagePanel();
    oldBackend->releaseDraws();
    // The old canvas presents and posts its first-frame callback now, on its
    // render thread; give a slow (sanitized, loaded) machine time to get there.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Both conditions are needed: the draw is counted before its callback is necessarily posted,
    // and settling between the two would let the test pass without the stale callback having run.
    // The loop leaves the main queue alone, so a posted callback stays pending. If the deadline
    // passes without a draw, the drawCount check below fails.
    while ((oldBackend->drawCount() == 0 || h.mainQueue.pendingCount() == 0) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    h.settle();
    EXPECT_EQ(oldBackend->drawCount(), 1u);
    // The stale callback has run by now. Had it not been matched to its own session, it would have
    // set this panel to 1.0 with nothing drawn in it.
    EXPECT_EQ(newPanel->alpha, 0.0);
}

// Uses startStage and not startLive so that it can halt between the request to start the stream
// and its completion, the gap in which the stop falls.
TEST(StageSession, StopWhileTheCaptureStartsStopsTheStreamInsteadOfAdoptingIt) {
    StageHarness h;
    h.controller().startStage(windowStage({100, 100, 500, 400}));
    h.capture.answerContentQuery(h.content());
    h.mainQueue.runPending();
    // The stream exists only after the answer has been handled on the main queue, so it is fetched
    // after runPending and not right after the answer.
    auto stream = h.capture.lastStream();
    ASSERT_TRUE(stream && stream->startRequested());

    h.controller().stopStage(StageStop::silent);
    // The completion reports success, yet the session it belongs to is over. The controller must
    // then stop the stream itself, since a running stream that was never adopted would have no one
    // else to end it.
    stream->completeStart();
    h.mainQueue.runPending();
    EXPECT_FALSE(h.controller().hasAdoptedStream());
    EXPECT_EQ(stream->stopCount(), 1);
    // deliver returns false once the stream has been stopped, so no frame can get into the ended
    // session.
    EXPECT_FALSE(stream->deliver(StageHarness::completeFrame(8, 8)));
}

// Here the stop comes one step earlier, while the content query is still open. The late answer
// must be dropped without a stream and also without a toast, because the user ended the session
// and nothing failed.
TEST(StageSession, ContentArrivingAfterTheSessionEndedCreatesNoStream) {
    StageHarness h;
    h.controller().startStage(windowStage({100, 100, 500, 400}));
    h.controller().stopStage(StageStop::silent);
    h.capture.answerContentQuery(h.content());
    h.mainQueue.runPending();
    EXPECT_THAT(h.capture.streams(), IsEmpty());
    EXPECT_THAT(h.toast.shown(), IsEmpty());
}

// The order inside startStage matters: the running session is stopped first and the screen is
// looked up afterwards, so a start that cannot go on still leaves no old stage behind.
TEST(StageSession, NoScreenStartsNothingButStillStopsTheOldSession) {
    StageHarness h;
    h.startLive(windowStage({100, 100, 500, 400}));
    // Both the list and the main screen are emptied, so that no fallback from one to the other can
    // find a screen.
    h.desktop.setScreens({});
    h.desktop.setMainScreen(std::nullopt);
    h.controller().startStage(StageStartOptions{});
    EXPECT_FALSE(h.controller().isActive());
    // The one record is the first session's panel; a second would mean that a panel was made
    // before the missing screen was noticed.
    EXPECT_EQ(h.panels.records(StagePanelKind::stage).size(), 1u);
    EXPECT_FALSE(h.stagePanel()->onScreen);
    EXPECT_EQ(h.capture.pendingQueries(), 0u);
}

// An extra zoom of 0.5 would show more than was captured. It is raised to 1, where the visible
// part equals the capture rect and a whole display fills its own screen at scale 1.
TEST(StageSession, ExtraZoomNotAboveOneStartsAtOne) {
    StageHarness h;
    h.startLive(wholeDisplay(0.5));
    EXPECT_EQ(h.controller().currentExtraZoom(), 1.0);
    const auto s = h.controller().snapshotCopy();
    EXPECT_EQ(s.visibleSourceRect, s.captureRect);
    EXPECT_EQ(s.effectiveScale, 1.0);
}

// Without the right to inject input, the stage still runs but installs no hook, and a caption
// tells the user why clicks do not pass.
TEST(StageSession, UntrustedProcessGetsAViewOnlyStageWithACaption) {
    StageHarness h;
    h.host.setTrusted(false);
    h.startLive(windowStage({100, 100, 500, 400}));
    EXPECT_FALSE(h.hook.isInstalled());
    auto banner = h.controller().canvasView()->overlays().caption;
    EXPECT_FALSE(banner.hidden);
    EXPECT_EQ(banner.text, "Read-only zoom: the X server lacks XTEST, so clicks cannot pass through.");
    // The two steps bracket the caption's 3.5 seconds: it still shows at 3.49 and is hidden at
    // 3.51. The view is asked for its overlays again each time, as banner above is a copy and
    // would not change.
    h.mainQueue.advance(3.49);
    EXPECT_FALSE(h.controller().canvasView()->overlays().caption.hidden);
    h.mainQueue.advance(0.02);
    EXPECT_TRUE(h.controller().canvasView()->overlays().caption.hidden);
}

// Vistrel's own windows must stay out of the capture, or the stage would show itself; they are
// found by the process id and the companion by its application id.
TEST(StageSession, StreamLeavesOutVistrelAndTheCompanion) {
    StageHarness h;
    h.host.setOwnPID(4242);
    h.controller().startStage(windowStage({100, 100, 500, 400}));
    EXPECT_FALSE(h.capture.lastExcludedDesktopWindows());
    EXPECT_TRUE(h.capture.lastOnScreenOnly());
    // The four applications cover one case each: the own pid, the companion's exact id, an id that
    // merely begins like the companion's, and none at all. Only the first two are excluded, so the
    // id is compared as a whole and not by its beginning.
    h.capture.answerContentQuery(h.content({{4242, "com.ostrand.vistrel"},
                                            {10, "com.velkan.ambient"},
                                            {11, "com.velkan.ambient.helper"},
                                            {12, std::nullopt}}));
    h.mainQueue.runPending();
    const auto& filter = h.capture.lastStream()->filter();
    EXPECT_EQ(filter.display.displayID, h.displayID);
    ASSERT_EQ(filter.excludedApplications.size(), 2u);
    EXPECT_EQ(filter.excludedApplications[0].pid, 4242);
    EXPECT_EQ(filter.excludedApplications[1].pid, 10);
    const auto& config = h.capture.lastStream()->configuration();
    // The source rect is relative to the display. It equals the window's global bounds here
    // because the harness's display starts at 0,0.
    EXPECT_EQ(config.sourceRect, (Rect{100, 100, 500, 400}));
    EXPECT_TRUE(config.scalesToFit);
    EXPECT_FALSE(config.showsCursor);
    EXPECT_FALSE(config.capturesAudio);
    EXPECT_EQ(config.queueDepth, 4);
    EXPECT_EQ(config.minimumFrameIntervalValue, 1);
    // The interval is the value over the timescale, 1/60 of a second, which caps the stream at 60
    // frames a second.
    EXPECT_EQ(config.minimumFrameIntervalTimescale, 60);
    EXPECT_TRUE(config.bgra);
}

// ---- Capture set-up ----------------------------------------------------------

struct DisplayCase {
    // gtest uses the name as the suffix of the test's name, so it must be unique within the table
    // and hold no spaces or punctuation.
    const char* name;
    std::vector<ShareableContent::Display> displays;
    bool streamExpected;
    // In the chosen display's own coordinates, not global ones; unused when no stream is expected.
    Rect expectedSource;
};

class StageCaptureDisplay : public ::testing::TestWithParam<DisplayCase> {};

// The requested capture is the same in each case, 100,100 with 500 by 400, and only the displays
// in the answer vary, so a differing source rect comes from the display alone.
TEST_P(StageCaptureDisplay, PicksTheDisplayAndTheSourceRect) {
    const auto& c = GetParam();
    StageHarness h;
    h.controller().startStage(windowStage({100, 100, 500, 400}));
    ShareableContent content;
    content.displays = c.displays;
    h.capture.answerContentQuery(content);
    h.mainQueue.runPending();
    auto stream = h.capture.lastStream();
    // An assertion and not an expectation, because the rest of the test relies on the stream being
    // there exactly when the case says so.
    ASSERT_EQ(stream != nullptr, c.streamExpected);
    EXPECT_TRUE(h.controller().isActive()) << "no display is no failure: the session waits";
    EXPECT_THAT(h.toast.shown(), IsEmpty());
    if (stream) {
        EXPECT_EQ(stream->configuration().sourceRect, c.expectedSource);
    }
}

// The display is chosen by id, then by position in the list, and the capture is cut to it and made
// local. For the display at 300,200 the capture spans 100 to 600 across and 100 to 500 down; the
// shared part starts at the display's corner and is 300 by 300, so it becomes 0,0,300,300. Without
// any overlap, the whole display is taken. In the first case, taking display 3 by position would
// give 0,0,800,600 instead.
INSTANTIATE_TEST_SUITE_P(
    Table, StageCaptureDisplay,
    ::testing::Values(
        DisplayCase{"matchingDisplay", {{3, {3000, 0, 800, 600}}, {7, {0, 0, 2000, 1600}}}, true, {100, 100, 500, 400}},
        DisplayCase{"unknownIdTakesTheFirst", {{3, {0, 0, 2000, 1600}}}, true, {100, 100, 500, 400}},
        DisplayCase{"captureOffTheDisplayTakesTheWholeDisplay", {{7, {3000, 0, 800, 600}}}, true, {0, 0, 800, 600}},
        DisplayCase{"partlyOnAnOffsetDisplayIsLocal", {{7, {300, 200, 1000, 1000}}}, true, {0, 0, 300, 300}},
        DisplayCase{"noDisplayEndsSilently", {}, false, {}}),
    [](const auto& info) { return info.param.name; });

struct PixelCase {
    const char* name;
    Rect source;
    double scale;
    int width;
    int height;
};

class StageStreamPixels : public ::testing::TestWithParam<PixelCase> {};

// Calls the planner directly, without a session. Each axis is the source length times the scale,
// rounded and then clamped to 64 to 3840 across and 64 to 2160 down, while the source rect passes
// through unrounded.
TEST_P(StageStreamPixels, RoundsHalfAwayAndClampsEachAxis) {
    const auto& c = GetParam();
    const auto config = StageCapturePlan::makeStreamConfiguration(c.source, c.scale);
    EXPECT_EQ(config.pixelWidth, c.width);
    EXPECT_EQ(config.pixelHeight, c.height);
    EXPECT_EQ(config.sourceRect, c.source);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StageStreamPixels,
    ::testing::Values(PixelCase{"tinyOnRetinaClampsUp", {0, 0, 20, 10}, 2.0, 64, 64},
                      PixelCase{"hugeClampsDownPerAxis", {0, 0, 5000, 3000}, 1.0, 3840, 2160},
                      PixelCase{"halfRoundsAwayFromZero", {0, 0, 100.5, 300}, 1.0, 101, 300},
                      PixelCase{"belowHalfRoundsDown", {0, 0, 100.49, 300.5}, 1.0, 100, 301},
                      PixelCase{"clampsAreIndependent", {0, 0, 5000, 40}, 1.0, 3840, 64},
                      PixelCase{"backingScaleApplies", {0, 0, 1000, 700}, 2.0, 2000, 1400}),
    [](const auto& info) { return info.param.name; });

TEST(StageSession, StreamConfiguredForTheScreensBackingScale) {
    StageHarness h(Rect{0, 0, 1440, 900}, 2.0);
    h.startLive(windowStage({100, 100, 20, 10}));
    const auto& config = h.capture.lastStream()->configuration();
    EXPECT_EQ(config.pixelWidth, 64);
    EXPECT_EQ(config.pixelHeight, 64);
}

// ---- Failures -------------------------------------------------------------------

enum class FailAt { contentQuery, addOutput, startCapture };

// One way for a capture to fail; the place decides how far the start gets before the error comes.
struct FailureCase {
    const char* name;
    FailAt at;
    // What the display lacks for capture, and the toast that says it.
    std::vector<std::string> missing;
    const char* toast;
};

class StageCaptureFailure : public ::testing::TestWithParam<FailureCase> {};

// Walks the start up to the point named by the case and fails it there. Wherever that is, the
// outcome must be the same: one toast, no active session, no panel on screen and no adopted
// stream.
TEST_P(StageCaptureFailure, ShowsTheForcedToastAndStopsSilently) {
    StageHarness h;
    h.host.setMissingForCapture(GetParam().missing);
    h.desktop.setMouseLocation({10, 10});
    StageStartOptions o = windowStage({100, 100, 500, 400});
    o.prefs.halo = true;  // a silent stop must not bring up the beacon
    h.controller().startStage(o);
    if (GetParam().at == FailAt::contentQuery) {
        // An empty optional is the failed query. It differs from content with an empty display
        // list, which leaves the session waiting without a toast.
        h.capture.answerContentQuery(std::nullopt);
        h.mainQueue.runPending();
    } else {
        // The failure is armed before the answer, because handling the answer creates the stream
        // and adds its output in the same run of the main queue.
        if (GetParam().at == FailAt::addOutput) h.capture.failNextAddOutput(CaptureError{"no output"});
        h.capture.answerContentQuery(h.content());
        h.mainQueue.runPending();
        auto stream = h.capture.lastStream();
        ASSERT_TRUE(stream);
        if (GetParam().at == FailAt::addOutput) {
            // Without an output the stream must not even be asked to start; the error is handled
            // before that step.
            EXPECT_FALSE(stream->startRequested());
        } else {
            stream->completeStart(CaptureError{"not permitted"});
        }
        // The result of the start is handled in a posted task, so the queue has to run once more
        // before the toast can be there.
        h.mainQueue.runPending();
    }
    ASSERT_EQ(h.toast.shown().size(), 1u);
    // ToastForce::always is part of the contract: the toast must come up even when toasts are
    // switched off, since otherwise the stage would vanish without a reason given.
    EXPECT_EQ(h.toast.shown()[0],
              (RecordingStageToast::Shown{GetParam().toast, ToastAccent::systemOrange, 3.5, ToastForce::always}));
    EXPECT_FALSE(h.controller().isActive());
    EXPECT_FALSE(h.stagePanel()->onScreen);
    EXPECT_TRUE(h.panels.records(StagePanelKind::beacon).empty());
    EXPECT_FALSE(h.controller().hasAdoptedStream());
}

// The text depends on what the display lacks, not on the step that failed. Two missing parts are
// joined by "and", one stands alone, and an empty list gives the general sentence.
INSTANTIATE_TEST_SUITE_P(Table, StageCaptureFailure,
                         ::testing::Values(FailureCase{"contentQuery", FailAt::contentQuery, {"Composite", "DAMAGE"},
                                                       "Live optical zoom needs more of the X server: the X server "
                                                       "lacks Composite and DAMAGE"},
                                           FailureCase{"addOutput", FailAt::addOutput, {},
                                                       "Live optical zoom could not capture the window"},
                                           FailureCase{"startCapture", FailAt::startCapture, {"XFIXES 5"},
                                                       "Live optical zoom needs more of the X server: the X server "
                                                       "lacks XFIXES 5"}),
                         [](const auto& info) { return info.param.name; });

// The first stream is left with its start requested but unanswered, and its error arrives when
// another session is live. A handler that did not check the session would stop the wrong stage and
// show a toast for it.
TEST(StageSession, FailureOfAReplacedSessionLeavesTheNewOneAlone) {
    StageHarness h;
    h.controller().startStage(windowStage({100, 100, 500, 400}));
    h.capture.answerContentQuery(h.content());
    h.mainQueue.runPending();
    auto oldStream = h.capture.lastStream();
    h.startLive(windowStage({200, 200, 600, 400}, 88));
    oldStream->completeStart(CaptureError{"late"});
    h.mainQueue.runPending();
    EXPECT_TRUE(h.controller().isActive());
    EXPECT_THAT(h.toast.shown(), IsEmpty());
}

// The stage that loses its window ends on the main queue, says why in one
// line and shows why in a toast, even with toasts switched off: the user did
// not ask for the zoom to go.
TEST(StageSession, StreamErrorEndsTheStageWithOneLineAndAToast) {
    StageHarness h;
    h.startLive(windowStage({100, 100, 500, 400}));
    ::testing::internal::CaptureStdout();
    // The error is reported by the stream, outside the main queue, so the zero just below shows
    // that the controller posts the exit and does not run it within this call.
    h.capture.lastStream()->failWithError("The display was disconnected");
    EXPECT_EQ(h.escapeCalls, 0) << "the exit runs on the main queue";
    h.mainQueue.runPending();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "[Vistrel] The stage ended: The display was disconnected\n");
    // The exit goes out through the escape callback that the harness counts; the test stops the
    // stage itself at the end.
    EXPECT_EQ(h.escapeCalls, 1);
    ASSERT_THAT(h.toast.shown(), SizeIs(1));
    EXPECT_EQ(h.toast.shown().front().text, "Zoom ended: The display was disconnected");
    EXPECT_EQ(h.toast.shown().front().force, ToastForce::always);
    h.controller().stopStage(StageStop::silent);
}

TEST(StageSession, StreamErrorAfterStopDoesNotExitAgain) {
    StageHarness h;
    h.startLive(windowStage({100, 100, 500, 400}));
    auto stream = h.capture.lastStream();
    // The main queue is deliberately not run here. The stream's own stop is still pending, so the
    // error reaches the controller in the short time between the end of the session and the end of
    // its stream.
    h.controller().stopStage(StageStop::silent);
    ::testing::internal::CaptureStdout();
    stream->failWithError("late");
    ::testing::internal::GetCapturedStdout();
    h.mainQueue.runPending();
    EXPECT_EQ(h.escapeCalls, 0);
}

// ---- Following the window ---------------------------------------------------------

// The capture's first report is where the window's top-level stood at the
// latch (here with a title bar and borders round the window's bounds).
const Rect kTopLevelAtLatch{95, 75, 510, 430};

// The time a window keeps still before the stage follows it.
constexpr double kSettleSeconds = 0.3;

// A moved window is captured where it came to rest, not on its way there;
// only once that capture runs does the view move with it, after the old
// capture stopped, so no frame of the old place meets the new view.
TEST(StageSession, AMovedWindowIsCapturedWhereItWentAndTheViewMovesWithIt) {
    StageHarness h;
    h.startLive(windowStage({100, 100, 500, 400}));
    auto& c = h.controller();
    auto first = h.capture.lastStream();
    const StageTransformSnapshot before = c.snapshotCopy();
    // The first report sets the base that later ones are measured from. The window's bounds lie 5
    // to the right of and 25 below the top-level's corner, and this offset must not be taken for a
    // move.
    c.streamSourceDidMove(*first, kTopLevelAtLatch);
    h.mainQueue.runPending();
    EXPECT_EQ(h.capture.lastStream(), first) << "the first report is no move";

    ::testing::internal::CaptureStdout();
    c.streamSourceDidMove(*first, {195, 175, 510, 430});
    h.mainQueue.advance(kSettleSeconds / 2);
    // This second move restarts the wait. After the next half step 0.3 seconds have passed since
    // the first move but only 0.15 since this one, so no new capture may have been started.
    c.streamSourceDidMove(*first, {395, 275, 510, 430});
    h.mainQueue.advance(kSettleSeconds / 2);
    EXPECT_EQ(h.capture.lastStream(), first) << "followed before the window came to rest";
    h.mainQueue.advance(kSettleSeconds);
    h.capture.answerContentQuery(h.content());
    h.mainQueue.runPending();
    auto moved = h.capture.lastStream();
    ASSERT_NE(moved, first);
    EXPECT_EQ(moved->filter().followedWindow, first->filter().followedWindow);
    // The new stream exists but its start has not completed. Moving the view now would show frames
    // of the old place under the coordinates of the new one.
    EXPECT_EQ(c.snapshotCopy().captureRect, before.captureRect) << "the view moved before its capture ran";
    moved->completeStart();
    h.mainQueue.runPending();
    const std::string out = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(first->stopCount(), 1);
    const StageTransformSnapshot after = c.snapshotCopy();
    // The shift is taken from the top-level reports, 395 - 95 = 300 and 275 - 75 = 200, and added
    // to the capture's origin 100,100. The visible part moves by the same amount and keeps its
    // scale, as the size did not change.
    EXPECT_EQ(after.captureRect, (Rect{400, 300, 500, 400}));
    EXPECT_EQ(after.visibleSourceRect.origin, (Point{before.visibleSourceRect.minX() + 300,
                                                     before.visibleSourceRect.minY() + 200}));
    EXPECT_EQ(after.effectiveScale, before.effectiveScale);
    EXPECT_EQ(out, "[Vistrel] The stage follows its window to 500x400 at 400,300\n");
    EXPECT_TRUE(c.isActive());
    c.stopStage(StageStop::silent);
}

// Moves that come while the capture of a new place starts wait for it, and
// the newest of them is captured next; the ones in between never are.
TEST(StageSession, MovesDuringARestartAreFollowedOnceItRuns) {
    StageHarness h;
    h.startLive(windowStage({100, 100, 500, 400}));
    auto& c = h.controller();
    auto first = h.capture.lastStream();
    c.streamSourceDidMove(*first, kTopLevelAtLatch);
    c.streamSourceDidMove(*first, {195, 75, 510, 430});
    h.mainQueue.advance(kSettleSeconds);
    h.capture.answerContentQuery(h.content());
    h.mainQueue.runPending();
    auto second = h.capture.lastStream();
    ::testing::internal::CaptureStdout();
    // The reports still come from the first stream, since the second has not completed its start
    // and the first therefore remains the adopted one.
    c.streamSourceDidMove(*first, {295, 75, 510, 430});
    c.streamSourceDidMove(*first, {395, 75, 510, 430});
    h.mainQueue.advance(kSettleSeconds);
    EXPECT_EQ(h.capture.lastStream(), second) << "a second capture started while the first was starting";
    // Completing the start lets the controller turn to the position that waited. The next content
    // query follows from this run of the queue with no further settling time, as the window has
    // already been still long enough.
    second->completeStart();
    h.mainQueue.runPending();
    h.capture.answerContentQuery(h.content());
    h.mainQueue.runPending();
    auto third = h.capture.lastStream();
    ASSERT_NE(third, second);
    third->completeStart();
    h.mainQueue.runPending();
    ::testing::internal::GetCapturedStdout();
    // The last report gives 395 - 95 = 300, so the capture ends at 400,100. The report at 295
    // would have put it at 300,100 and is skipped.
    EXPECT_EQ(c.snapshotCopy().captureRect, (Rect{400, 100, 500, 400}));
    c.stopStage(StageStop::silent);
}

// A window moved off the stage's screen cannot be shown: the stage ends as it
// does when the window closes.
TEST(StageSession, AWindowMovedOffTheScreenEndsTheStage) {
    StageHarness h;
    h.startLive(windowStage({100, 100, 500, 400}));
    auto first = h.capture.lastStream();
    h.controller().streamSourceDidMove(*first, kTopLevelAtLatch);
    ::testing::internal::CaptureStdout();
    // The shift is 2995 - 95 = 2900, which puts the window at 3000, beyond the 2000-wide screen.
    // The stage ends as soon as the window has settled, without another content query.
    h.controller().streamSourceDidMove(*first, {2995, 75, 510, 430});
    h.mainQueue.advance(kSettleSeconds);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[Vistrel] The stage ended: the window left the screen\n");
    EXPECT_EQ(h.escapeCalls, 1);
    ASSERT_THAT(h.toast.shown(), SizeIs(1));
    EXPECT_EQ(h.toast.shown().front().text, "Zoom ended: the window left the screen");
    h.controller().stopStage(StageStop::silent);
}

// Reports of a replaced session's capture move nothing.
TEST(StageSession, MovesReportedByAnEarlierSessionsCaptureAreIgnored) {
    StageHarness h;
    h.startLive(windowStage({100, 100, 500, 400}));
    auto old = h.capture.lastStream();
    h.startLive(windowStage({200, 200, 600, 400}, 88));
    auto current = h.capture.lastStream();
    const StageTransformSnapshot before = h.controller().snapshotCopy();
    // Both a base report and a move come from the replaced stream. Either one taken as the current
    // session's would give it a wrong base or start a needless capture, so the stream that reports
    // has to be compared with the adopted one.
    h.controller().streamSourceDidMove(*old, kTopLevelAtLatch);
    h.controller().streamSourceDidMove(*old, {995, 75, 510, 430});
    h.mainQueue.advance(kSettleSeconds);
    EXPECT_EQ(h.capture.lastStream(), current);
    EXPECT_EQ(h.controller().snapshotCopy().captureRect, before.captureRect);
    h.controller().stopStage(StageStop::silent);
}

// ---- Frames ---------------------------------------------------------------------

struct FrameCase {
    // A frame as the stream might deliver it; shown says whether it may reach the screen.
    const char* name;
    CaptureOutputType type;
    std::optional<CaptureFrameStatus> status;
    bool withBuffer;
    bool shown;
};

class StageFrameDelivery : public ::testing::TestWithParam<FrameCase> {};

// Starts from a good frame and overwrites the fields named by the case. The three checks at the
// end belong together: a frame that is turned away is not drawn, not kept as the latest picture
// and does not reveal the panel.
TEST_P(StageFrameDelivery, OnlyCompleteScreenFramesWithPixelsAreShown) {
    const auto& c = GetParam();
    StageHarness h;
    h.startLive(windowStage({100, 100, 500, 400}));
    CaptureFrame frame = StageHarness::completeFrame(32, 32);
    frame.type = c.type;
    frame.status = c.status;
    if (!c.withBuffer) frame.buffer = nullptr;
    // The fake accepts the frame in each case, so a frame that is not shown was turned away by the
    // controller and not by the stream.
    ASSERT_TRUE(h.capture.lastStream()->deliver(frame));
    h.settle();
    EXPECT_EQ(h.stageBackend()->drawCount(), c.shown ? 1u : 0u);
    EXPECT_EQ(h.controller().latestCapturedFrame().has_value(), c.shown);
    EXPECT_EQ(h.stagePanel()->alpha, c.shown ? 1.0 : 0.0);
}

// Only the first row passes, and each other row differs from it in a single field, so a failing
// row points at the one check that let it through.
INSTANTIATE_TEST_SUITE_P(
    Table, StageFrameDelivery,
    ::testing::Values(FrameCase{"complete", CaptureOutputType::screen, CaptureFrameStatus::complete, true, true},
                      FrameCase{"idle", CaptureOutputType::screen, CaptureFrameStatus::idle, true, false},
                      FrameCase{"blank", CaptureOutputType::screen, CaptureFrameStatus::blank, true, false},
                      FrameCase{"suspended", CaptureOutputType::screen, CaptureFrameStatus::suspended, true, false},
                      FrameCase{"started", CaptureOutputType::screen, CaptureFrameStatus::started, true, false},
                      FrameCase{"stopped", CaptureOutputType::screen, CaptureFrameStatus::stopped, true, false},
                      FrameCase{"noStatus", CaptureOutputType::screen, std::nullopt, true, false},
                      FrameCase{"noBuffer", CaptureOutputType::screen, CaptureFrameStatus::complete, false, false},
                      FrameCase{"audio", CaptureOutputType::audio, CaptureFrameStatus::complete, true, false}),
    [](const auto& info) { return info.param.name; });

TEST(StageSession, LatestCapturedImageIsACopyOfTheNewestFrame) {
    StageHarness h;
    h.startLive(windowStage({100, 100, 500, 400}));
    // An earlier frame of another size, so that the width of 12 below also proves that the newer
    // frame replaced it.
    h.deliverFrame(10, 10);
    CaptureFrame newest = StageHarness::completeFrame(12, 9);
    auto pixels = PixelBuffer::make(12, 9);
    pixels.bgra[5] = 200;
    newest.buffer = std::make_shared<const PixelBuffer>(pixels);
    h.capture.lastStream()->deliver(newest);
    h.settle();
    const auto image = h.controller().latestCapturedFrame();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 12);
    EXPECT_EQ(image->bgra[5], 200);
    // Comparing the addresses shows that the caller gets its own bytes, which stay valid and
    // unchanged whatever happens to the frame's buffer.
    EXPECT_NE(image->bgra.data(), newest.buffer->bgra.data());
}

// A frame drawn by binding the capture's surface comes without pixels; the
// stage's picture is then read from the surface as it is at the time asked.
TEST(StageSession, LatestCapturedImageOfAFrameWithoutPixelsIsReadFromItsSurface) {
    StageHarness h;
    h.startLive(windowStage({100, 100, 500, 400}));
    // Must be set before the frame is delivered: the frame carries no buffer, so it can be drawn
    // only by a backend that binds the surface.
    h.stageBackend()->setBindsSurfaces(true);
    auto surface = std::make_shared<FakeCaptureSurface>(12, 9);
    CaptureFrame frame;
    frame.status = CaptureFrameStatus::complete;
    frame.surface = {surface, 1, 0};
    ASSERT_TRUE(h.capture.lastStream()->deliver(frame));
    h.settle();
    ASSERT_EQ(h.stageBackend()->drawCount(), 1u);
    EXPECT_EQ(h.stagePanel()->alpha, 1.0);
    EXPECT_FALSE(surface->pixelsWanted()) << "only the bound drawer consumes the frames";
    EXPECT_EQ(surface->readCount(), 0) << "nothing is read until someone asks";

    auto pixels = PixelBuffer::make(12, 9);
    pixels.bgra[5] = 200;
    // The picture is set after the draw, so finding the 200 at byte 5 proves that the surface is
    // read when the image is asked for, not when the frame arrived.
    surface->setPicture(std::make_shared<const PixelBuffer>(pixels));
    const auto image = h.controller().latestCapturedFrame();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 12);
    EXPECT_EQ(image->bgra[5], 200);
    EXPECT_EQ(surface->readCount(), 1);

    // The read count stays at 1 after the stop, so the request that follows is refused without
    // touching the surface.
    h.controller().stopStage(StageStop::silent);
    EXPECT_FALSE(h.controller().latestCapturedFrame());
    EXPECT_EQ(surface->readCount(), 1) << "a stopped stage forgets the surface";
    EXPECT_THAT(h.finish(), IsEmpty());
}

// A frame drawn from pixels read only where the stage shows them is stale
// elsewhere: the stage's picture for reading text comes from the surface.
TEST(StageSession, LatestCapturedImageOfAFrameReadInPartIsReadFromItsSurface) {
    StageHarness h;
    h.startLive(windowStage({100, 100, 500, 400}));
    auto surface = std::make_shared<FakeCaptureSurface>(12, 9);
    CaptureFrame frame;
    frame.status = CaptureFrameStatus::complete;
    // The frame has both a buffer and a surface, and the draw uses the buffer. The value 200 is
    // later written into the surface's picture alone, which shows which of the two the latest
    // image comes from.
    frame.buffer = std::make_shared<const PixelBuffer>(PixelBuffer::make(12, 9));
    frame.surface = {surface, 1, 0};
    ASSERT_TRUE(h.capture.lastStream()->deliver(frame));
    h.settle();
    ASSERT_EQ(h.stageBackend()->drawCount(), 1u);
    ASSERT_TRUE(surface->areaOfInterest()) << "the canvas says what it shows";

    auto whole = PixelBuffer::make(12, 9);
    whole.bgra[5] = 200;
    surface->setPicture(std::make_shared<const PixelBuffer>(whole));
    const auto image = h.controller().latestCapturedFrame();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->bgra[5], 200);
    EXPECT_EQ(surface->readCount(), 1);
    h.controller().stopStage(StageStop::silent);
    EXPECT_THAT(h.finish(), IsEmpty());
}

// ---- Preferences, pill and beacon -------------------------------------------

TEST(StageSession, ChromeOffHidesBorderAndPillAndClearsThePillRect) {
    StageHarness h;
    h.startLive(windowStage({100, 100, 500, 400}));
    auto pill = h.panels.last(StagePanelKind::cornerPill);
    ASSERT_TRUE(pill && pill->onScreen);
    EXPECT_EQ(pill->frame, (Rect{844, 1552, 312, 34}));
    // The same place counted from opposite edges of the 1600-high screen: the panel's y of 1552
    // plus its height of 34 leaves 14, the y of the global rect. Clicks are matched against the
    // global one.
    EXPECT_EQ(h.controller().snapshotCopy().pillGlobalRect, (Rect{844, 14, 312, 34}));

    StageVisualPrefs prefs;
    prefs.showChrome = false;
    prefs.filter = VisionFilterMode::grayscale;
    prefs.escapeExits = false;
    prefs.panMode = ZoomPanMode::cursorFollow;
    // The values in the snapshot change within this call, whereas panels and uniforms wait for the
    // main queue. The checks before and after runPending hold that line.
    h.controller().setVisualPrefs(prefs);
    EXPECT_EQ(h.controller().snapshotCopy().panMode, ZoomPanMode::cursorFollow);
    EXPECT_FALSE(h.controller().snapshotCopy().escapeExitsStage);
    EXPECT_TRUE(pill->onScreen) << "panels change on the main queue";
    h.mainQueue.runPending();
    EXPECT_FALSE(pill->onScreen);
    // The rect has to be cleared along with the panel, or the place where the pill was would still
    // be treated as the pill.
    EXPECT_TRUE(h.controller().snapshotCopy().pillGlobalRect.isZero());
    EXPECT_TRUE(h.controller().canvasView()->overlays().border.hidden);
    EXPECT_EQ(h.controller().canvasView()->latestUniforms().scaleAndFilter[1], 4.0f);

    // Turning the chrome back on must restore the rect as well as the panel, for the visible pill
    // to be found by clicks again.
    prefs.showChrome = true;
    h.controller().setVisualPrefs(prefs);
    h.mainQueue.runPending();
    EXPECT_TRUE(pill->onScreen);
    EXPECT_EQ(h.controller().snapshotCopy().pillGlobalRect, (Rect{844, 14, 312, 34}));
}

// The scaling reaches the running stage's uniforms at once, and the
// uniforms of a zoom keep it.
TEST(StageSession, ScalingReachesTheUniformsOfARunningStage) {
    StageHarness h;
    StageStartOptions o = windowStage({100, 100, 500, 400});
    o.prefs.scaling = StageScalingMode::pixels;
    h.startLive(o);
    // The numbers are the shader indices of the modes: 0 for smooth, 1 for pixels and 2 for edges.
    EXPECT_EQ(h.controller().canvasView()->latestUniforms().scaling[0], 1.0f);
    StageVisualPrefs prefs = o.prefs;
    prefs.scaling = StageScalingMode::edges;
    h.controller().setVisualPrefs(prefs);
    h.mainQueue.runPending();
    EXPECT_EQ(h.controller().canvasView()->latestUniforms().scaling[0], 2.0f);
    // The zoom builds new uniforms and does so at once, without the main queue. A scaling left out
    // there would fall back to 0, so the 2 below shows that it was carried over.
    h.controller().applyZoomAtPoint(1.5, std::nullopt, std::nullopt);
    EXPECT_EQ(h.controller().canvasView()->latestUniforms().scaling[0], 2.0f);
    prefs.scaling = StageScalingMode::smooth;
    h.controller().setVisualPrefs(prefs);
    h.mainQueue.runPending();
    EXPECT_EQ(h.controller().canvasView()->latestUniforms().scaling[0], 0.0f);
}

// Chrome that is off from the start takes another path than chrome switched off later, and must
// lead to the same state: no pill, no rect and no border.
TEST(StageSession, StartWithoutChromeKeepsThePillHiddenAndOutOfTheWay) {
    StageHarness h;
    StageStartOptions o = windowStage({100, 100, 500, 400});
    o.prefs.showChrome = false;
    h.startLive(o);
    EXPECT_FALSE(h.panels.last(StagePanelKind::cornerPill)->onScreen);
    // A hidden pill must not let clicks through to whatever lies below it.
    EXPECT_TRUE(h.controller().snapshotCopy().pillGlobalRect.isZero());
    EXPECT_TRUE(h.controller().canvasView()->overlays().border.hidden);
}

TEST(StageSession, PreferencesAppliedLateDoNotUndoAZoom) {
    StageHarness h;
    h.startLive(wholeDisplay(2.0));
    // This only queues the preferences while the zoom is still 2. The zoom on the next line takes
    // effect first, so the queued task must use the scale current when it runs; one remembered
    // from here would put 2 back in place of 2 times 2, which is 4.
    h.controller().setVisualPrefs(StageVisualPrefs{});
    h.controller().applyZoomAtPoint(2.0, std::nullopt, std::nullopt);
    h.mainQueue.runPending();
    EXPECT_EQ(h.controller().canvasView()->latestUniforms().scaleAndFilter[0], 4.0f);
}

TEST(StageSession, LoudStopWithHaloShowsTheBeaconAtThePointer) {
    StageHarness h;
    StageStartOptions o = wholeDisplay();
    o.prefs.halo = true;
    h.startLive(o);
    EXPECT_TRUE(h.panels.records(StagePanelKind::beacon).empty());
    h.desktop.setMouseLocation({300, 200});
    // Unlike the silent stop, this one brings up the idle beacon when the preferences ask for a
    // halo or a rail.
    h.controller().stopStage(StageStop::updateBeacon);
    auto beacon = h.panels.last(StagePanelKind::beacon);
    ASSERT_TRUE(beacon && beacon->onScreen);
    const auto overlays = h.controller().beaconView()->overlays();
    EXPECT_FALSE(overlays.halo.hidden);
    EXPECT_TRUE(overlays.rail.hidden);
    // The circle is 52 across and centred on the pointer: 300 - 26 = 274 and 200 - 26 = 174.
    EXPECT_EQ(overlays.halo.circleBounds, (Rect{274, 174, 52, 52}));
    EXPECT_TRUE(overlays.frameHidden);
    EXPECT_TRUE(overlays.border.hidden);
    EXPECT_EQ(overlays.rootBackground.alpha, 0.0);

    // Starting a stage again hides the beacon once the preferences say so.
    h.controller().setVisualPrefs(StageVisualPrefs{});
    h.mainQueue.runPending();
    EXPECT_FALSE(beacon->onScreen);
    EXPECT_FALSE(h.controller().beaconView());
}

// No stage runs in this test; the beacon follows the preferences and the pointer alone. Its panel
// belongs to one screen and is replaced only when the pointer crosses to another.
TEST(StageSession, BeaconIsReusedOnTheSameScreenAndRecreatedOnAnother) {
    StageHarness h;
    const ScreenInfo left = FakeDesktop::screenAt({0, 0, 1000, 800}, 1);
    const ScreenInfo right = FakeDesktop::screenAt({1000, 0, 1000, 800}, 2);
    h.desktop.setScreens({left, right});
    StageVisualPrefs prefs;
    prefs.rail = true;
    h.desktop.setMouseLocation({100, 100});
    h.controller().setVisualPrefs(prefs);
    h.mainQueue.runPending();
    auto first = h.panels.last(StagePanelKind::beacon);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->frame, left.frame);

    h.desktop.setMouseLocation({400, 300});
    h.controller().updateIdleBeaconOverlay();
    EXPECT_EQ(h.panels.records(StagePanelKind::beacon).size(), 1u);
    // The rail is 48 high and centred on the pointer's y, 300 - 24 = 276, and it spans the
    // screen's width whatever the pointer's x.
    EXPECT_EQ(h.controller().beaconView()->overlays().rail.frame, (Rect{0, 276, 1000, 48}));

    h.desktop.setMouseLocation({1500, 300});
    h.controller().updateIdleBeaconOverlay();
    ASSERT_EQ(h.panels.records(StagePanelKind::beacon).size(), 2u);
    EXPECT_FALSE(first->onScreen);
    auto second = h.panels.last(StagePanelKind::beacon);
    EXPECT_EQ(second->frame, right.frame);
    // The frame is the same as on the left screen because it is local to the panel; in global
    // coordinates it would start at 1000.
    EXPECT_EQ(h.controller().beaconView()->overlays().rail.frame, (Rect{0, 276, 1000, 48}));

    h.controller().setVisualPrefs(StageVisualPrefs{});
    h.mainQueue.runPending();
    EXPECT_FALSE(second->onScreen);
}

TEST(StageSession, CaptionHideIsCancelledByTheNextCaption) {
    StageHarness h;
    h.startLive(windowStage({100, 100, 500, 400}));
    auto& c = h.controller();
    c.showStageCaption("first", 1.0);
    h.mainQueue.advance(0.5);
    c.showStageCaption("second", 1.0);
    // The first caption was due to hide at 1.0 and the second, shown at 0.5, at 1.5. The clock is
    // now at 1.1, so a timer that was not cancelled would already have hidden the second text; the
    // next step, to 1.6, passes its own time.
    h.mainQueue.advance(0.6);
    EXPECT_FALSE(c.canvasView()->overlays().caption.hidden) << "the first hide was cancelled";
    EXPECT_EQ(c.canvasView()->overlays().caption.text, "second");
    h.mainQueue.advance(0.5);
    EXPECT_TRUE(c.canvasView()->overlays().caption.hidden);
    EXPECT_EQ(c.canvasView()->overlays().caption.text, "second") << "hiding keeps the text";
}

// ---- The fakes check their contracts ----------------------------------------

TEST(StageContractFakes, ReportDoubleStopWrongThreadAndPanelsLeftOnScreen) {
    // The other tests rely on the fakes to notice misuse, so this one breaks the rules on purpose
    // and checks that each breach is logged.
    StageHarness h;
    h.startLive(windowStage({100, 100, 500, 400}));
    auto stream = h.capture.lastStream();
    stream->stopCapture(nullptr);
    stream->stopCapture(nullptr);
    // Joined at once, so the breach is in the log before it is read and the thread cannot outlive
    // the harness it refers to.
    std::thread([&] { h.panels.makePanel(StagePanelKind::beacon, {0, 0, 1, 1}); }).join();
    auto stray = h.panels.makePanel(StagePanelKind::stage, {0, 0, 10, 10});
    stray->orderFrontRegardless();
    // Drops the test's hold on the panel without ordering it out first, which is the breach the
    // fake has to report.
    stray.reset();
    const auto violations = h.log.violations();
    // The log is copied and then emptied, so the double stop found at the end can come only from
    // the session's own stop of a stream that was already stopped twice here.
    h.log.clear();
    EXPECT_THAT(violations, ::testing::Contains(::testing::HasSubstr("double stop")));
    EXPECT_THAT(violations, ::testing::Contains(::testing::HasSubstr("off the main thread")));
    EXPECT_THAT(violations, ::testing::Contains(::testing::HasSubstr("destroyed while still on screen")));
    h.controller().stopStage(StageStop::silent);
    EXPECT_THAT(h.finish(), ::testing::Contains(::testing::HasSubstr("double stop")))
        << "stopping the session stops the stream a third time";
}

}  // namespace
}  // namespace vistrel::testing

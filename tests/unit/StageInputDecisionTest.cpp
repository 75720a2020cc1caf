/*
 * Checks how the live stage answers each input event: pass or consume it, post a copy to the
 * application shown, or pan, zoom and exit. The first table sends events through a fake hook into
 * a running controller and compares verdicts, posted copies and later effects. The later tables
 * call the decider directly with hand-made snapshots and look at the click zone and the snapshot
 * change it returns. Effects such as zoom reports and the escape callback wait on the main queue,
 * so checks run that queue before they look. The final test follows the drags told to an observer.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "StageHarness.hpp"
#include "platform/KeyboardEvent.hpp"
#include "stage/StageCanvasView.hpp"
#include "stage/StageInputDecider.hpp"
#include "stage/StageTransform.hpp"

namespace vistrel::testing {
namespace {

using Type = StageEventType;
constexpr auto kPass = InputVerdict::pass;
constexpr auto kConsume = InputVerdict::consume;
constexpr std::uint64_t kOption = EventFlags::option;
constexpr std::uint64_t kShift = EventFlags::shift;
constexpr std::uint64_t kControl = EventFlags::control;
constexpr std::uint64_t kCommand = EventFlags::command;

// Locations are screen points measured from the top left, with y growing downwards. The canvas
// overlays count y from the bottom instead.
StageInputEvent mouse(Type type, double x, double y, std::uint64_t flags = 0) {
    StageInputEvent e;
    e.type = type;
    e.location = {x, y};
    e.flags = flags;
    return e;
}

// Carries deltas as well as a location, because a posted drag must have both converted to the
// scale of the source window.
StageInputEvent drag(Type type, double x, double y, double dx, double dy) {
    auto e = mouse(type, x, y);
    e.mouseDeltaX = dx;
    e.mouseDeltaY = dy;
    return e;
}

// A wheel that reports whole lines. It leaves scrollIsContinuous at its default, unlike
// smoothWheel, which reports a distance in points.
StageInputEvent wheel(double x, double y, std::int64_t lines, std::uint64_t flags = 0) {
    auto e = mouse(Type::scrollWheel, x, y, flags);
    e.scrollDeltaLines = lines;
    return e;
}

StageInputEvent smoothWheel(double x, double y, double points, std::uint64_t flags) {
    auto e = mouse(Type::scrollWheel, x, y, flags);
    e.scrollIsContinuous = true;
    e.scrollPointDelta = points;
    return e;
}

// Key events have no location here. They go to the stage's current receiver, not to whatever lies
// under the pointer.
StageInputEvent key(Type type, std::uint16_t code, std::uint64_t flags = 0, bool autorepeat = false) {
    StageInputEvent e;
    e.type = type;
    e.keyCode = code;
    e.flags = flags;
    e.autorepeat = autorepeat;
    return e;
}

// The marker is how the stage recognises events it posted itself. They have to pass untouched, or
// the stage would handle its own copies again.
StageInputEvent marked(StageInputEvent e) {
    e.sourceUserData = kStageSyntheticEventMarker;
    return e;
}

// What the target receives: the incoming event, marked and moved to `at`.
FakeInputHook::Posted posted(StageInputEvent e, Point at, std::int32_t pid) {
    // Only the location and the marker are replaced. Deltas are kept as given, so a row writes
    // them already scaled: a drag by (8, -4) on screen is expected as (2, -1) at scale 4.
    e.location = at;
    e.sourceUserData = kStageSyntheticEventMarker;
    return {e, pid};
}

// The replayed tap is a new pair of events without modifier flags, posted when space is released
// without having been used for a pan.
FakeInputHook::Posted spacePosted(Type type, std::int32_t pid) {
    return {marked(key(type, KeyCode::space)), pid};
}

// letterBox: a 500 x 200 window of pid 77 at (100, 100) on the 2000 x 1600
// screen: scale 4, dst (0, 400, 2000, 800); src = (100 + x/4, 100 + (y-400)/4);
// nothing to pan. The pill is at the top centre (844, 14, 312, 34).
// zoomed: the whole display at 4x about the centre: vis (750, 600, 500, 400),
// dst = the screen; src = (750 + x/4, 600 + y/4); receiver pid 55 everywhere
// unless the row maps cells.
enum class Setup { letterBox, zoomed };

struct InputCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    Setup setup;
    // Delivered in order to one running stage, so a later event sees the drag, pan or held key
    // left by the earlier ones.
    std::vector<StageInputEvent> events;
    std::vector<InputVerdict> verdicts;  // one per event
    // Every copy posted during the row, in order and with its receiver. An empty list means that
    // nothing may be posted, so an unexpected copy fails the row.
    std::vector<FakeInputHook::Posted> posts;
    // Runs before the stage starts and after the setup's defaults, so it can change the options or
    // take back a default such as pidEverywhere.
    std::function<void(StageStartOptions&, StageHarness&)> arrange = nullptr;
    // Runs after verdicts and posts were compared, with the main queue not yet run. A check on a
    // deferred effect must call runPending itself.
    std::function<void(StageHarness&)> check = nullptr;
};

class StageInputDecisions : public ::testing::TestWithParam<InputCase> {};

TEST_P(StageInputDecisions, VerdictsPostsAndEffects) {
    const auto& c = GetParam();
    StageHarness h;
    StageStartOptions o;
    if (c.setup == Setup::letterBox) {
        TargetWindowInfo t;
        t.pid = 77;
        t.globalBounds = {100, 100, 500, 200};
        o.target = t;
    } else {
        o.wholeDisplay = true;
        // At 4x the 2000 x 1600 display shows 500 x 400 source points. Centred, that puts the
        // origin at ((2000 - 500) / 2, (1600 - 400) / 2) = (750, 600).
        o.extraZoom = 4.0;
        h.pidEverywhere = 55;
    }
    if (c.arrange) c.arrange(o, h);
    h.startLive(o);
    ASSERT_TRUE(h.hook.isInstalled());

    std::vector<InputVerdict> verdicts;
    // deliver may return no verdict at all; that is counted as a pass. The main queue does not run
    // between events, so whatever one event must know of another has to be recorded during the
    // decision itself.
    for (const auto& e : c.events) verdicts.push_back(h.hook.deliver(e).value_or(kPass));
    EXPECT_EQ(verdicts, c.verdicts);
    EXPECT_EQ(h.hook.posted(), c.posts);
    if (c.check) c.check(h);
}

// A click at (1000, 800) in the letter box maps to (100 + 250, 100 + 100) = (350, 200). Drags and
// releases are clamped one point inside the window, to 101 and 299 vertically and 599 at the
// right. Plain moves are not clamped: y 1202 gives 300.5, just past the window's edge. A press in
// the empty bar is consumed without a copy, yet the drag that follows is posted at the clamped
// point until the button is released.
const std::vector<InputCase> kRows = {
    // ---- Passed untouched ----
    {"markedEventPasses", Setup::letterBox, {marked(mouse(Type::leftMouseDown, 1000, 800))}, {kPass}, {}},
    {"boxSelectionOpenPasses", Setup::letterBox, {mouse(Type::leftMouseDown, 1000, 800)}, {kPass}, {},
     [](StageStartOptions&, StageHarness& h) { h.boxSelectionActive = true; }},
    {"pointerOffTheStageScreenPasses", Setup::letterBox, {mouse(Type::leftMouseDown, 2500, 800)}, {kPass}, {}},
    {"tapDisabledIsReenabledAndPasses", Setup::letterBox,
     {mouse(Type::tapDisabledByTimeout, 0, 0), mouse(Type::tapDisabledByUserInput, 0, 0)}, {kPass, kPass}, {},
     nullptr, [](StageHarness& h) { EXPECT_EQ(h.hook.reenableCount(), 2); }},

    // ---- Pill and companion ----
    {"clickOnThePillPasses", Setup::letterBox,
     {mouse(Type::leftMouseDown, 1000, 20), mouse(Type::leftMouseUp, 1000, 20)}, {kPass, kPass}, {}},
    {"pillHitAreaIsGrownBy4", Setup::letterBox,
     {mouse(Type::leftMouseDown, 840.5, 10.5), mouse(Type::leftMouseDown, 839.5, 20)}, {kPass, kConsume}, {}},
    {"pillDuringAHandPanIsConsumed", Setup::zoomed,
     {mouse(Type::leftMouseDown, 1500, 100, kOption), mouse(Type::leftMouseDragged, 1000, 20, kOption),
      mouse(Type::leftMouseUp, 1000, 20)},
     {kConsume, kConsume, kConsume}, {}},
    {"companionWindowPassesAndGetsNoCopy", Setup::letterBox,
     {mouse(Type::leftMouseDown, 100, 600), mouse(Type::mouseMoved, 100, 600)}, {kPass, kPass}, {},
     [](StageStartOptions&, StageHarness& h) { h.ambientRects = {{0, 500, 300, 300}}; }},

    // ---- Zoom wheel ----
    {"optionWheelZoomsAboutThePointer", Setup::letterBox, {wheel(1000, 800, 1, kOption)}, {kConsume}, {}, nullptr,
     [](StageHarness& h) {
         // Clears reports left over from starting the stage. The zoom itself is applied on the
         // main queue, so exactly one report must follow; one wheel line multiplies the scale by
         // exp(0.168).
         h.scaleReports.clear();
         h.mainQueue.runPending();
         ASSERT_EQ(h.scaleReports.size(), 1u);
         EXPECT_NEAR(h.scaleReports[0].first, 4.0 * std::exp(0.168), 1e-9);
     }},
    {"bigWheelStepIsCappedAt035", Setup::zoomed, {wheel(1000, 800, -100, kControl)}, {kConsume}, {}, nullptr,
     [](StageHarness& h) {
         // At 0.168 a line, 100 lines would give an exponent of -16.8. It is limited to -0.35, so
         // a single event cannot throw the view all the way out.
         h.mainQueue.runPending();
         EXPECT_NEAR(h.controller().snapshotCopy().effectiveScale, 4.0 * std::exp(-0.35), 1e-9);
     }},
    {"zoomWheelBelow001IsConsumedWithoutZoom", Setup::letterBox,
     {smoothWheel(1000, 800, 0.01, kCommand), smoothWheel(1000, 800, -0.005, kOption)}, {kConsume, kConsume}, {},
     nullptr,
     [](StageHarness& h) {
         // Both steps are too small to zoom. They are still consumed, so that the application
         // under the pointer does not scroll on them.
         h.scaleReports.clear();
         h.mainQueue.runPending();
         EXPECT_TRUE(h.scaleReports.empty());
     }},

    // ---- Space ----
    {"spaceTapIsReplayedOnRelease", Setup::letterBox,
     {key(Type::keyDown, KeyCode::space), key(Type::keyUp, KeyCode::space)}, {kConsume, kConsume},
     {spacePosted(Type::keyDown, 77), spacePosted(Type::keyUp, 77)}},
    {"spaceAutorepeatIsConsumedWithoutEffect", Setup::letterBox,
     {key(Type::keyDown, KeyCode::space), key(Type::keyDown, KeyCode::space, 0, true),
      key(Type::keyDown, KeyCode::space, 0, true), key(Type::keyUp, KeyCode::space)},
     {kConsume, kConsume, kConsume, kConsume}, {spacePosted(Type::keyDown, 77), spacePosted(Type::keyUp, 77)}},
    {"spaceDragPansAndSuppressesTheReplay", Setup::zoomed,
     {key(Type::keyDown, KeyCode::space), mouse(Type::leftMouseDown, 1000, 800),
      mouse(Type::leftMouseDragged, 1040, 780), mouse(Type::leftMouseUp, 1040, 780), key(Type::keyUp, KeyCode::space)},
     {kConsume, kConsume, kConsume, kConsume, kConsume}, {}, nullptr,
     [](StageHarness& h) {
         // The hand moved by (40, -20) on screen, which is (10, -5) in source points at scale 4.
         // The view moves the opposite way, from (750, 600) to (740, 605). Because space served
         // for a pan, its release posts no tap.
         EXPECT_EQ(h.controller().snapshotCopy().visibleSourceRect.origin, (Point{740, 605}));
         EXPECT_FALSE(h.controller().snapshotCopy().isSpacePanning);
         EXPECT_FALSE(h.controller().snapshotCopy().spaceHeld);
     }},
    {"shiftSpaceIsAnOrdinaryKey", Setup::letterBox,
     {key(Type::keyDown, KeyCode::space, kShift), key(Type::keyUp, KeyCode::space, kShift)}, {kPass, kPass}, {}},
    {"spaceWithoutReceiverIsSwallowed", Setup::zoomed,
     {key(Type::keyDown, KeyCode::space), key(Type::keyUp, KeyCode::space)}, {kConsume, kConsume}, {},
     [](StageStartOptions&, StageHarness& h) { h.pidEverywhere.reset(); }},

    // ---- Escape and other keys ----
    {"escapeExits", Setup::letterBox,
     {key(Type::keyDown, KeyCode::escape), key(Type::keyUp, KeyCode::escape)}, {kConsume, kPass}, {}, nullptr,
     [](StageHarness& h) {
         // The exit is only queued while the event is decided, and it runs once the main queue
         // does. The key press is consumed, but its release passes.
         EXPECT_EQ(h.escapeCalls, 0);
         h.mainQueue.runPending();
         EXPECT_EQ(h.escapeCalls, 1);
     }},
    {"controlEscapeExitsToo", Setup::letterBox, {key(Type::keyDown, KeyCode::escape, kControl)}, {kConsume}, {},
     nullptr, [](StageHarness& h) { h.mainQueue.runPending(); EXPECT_EQ(h.escapeCalls, 1); }},
    {"escapeSwitchedOffPasses", Setup::letterBox, {key(Type::keyDown, KeyCode::escape)}, {kPass}, {},
     [](StageStartOptions& o, StageHarness&) { o.prefs.escapeExits = false; },
     [](StageHarness& h) { h.mainQueue.runPending(); EXPECT_EQ(h.escapeCalls, 0); }},
    {"shortcutsPass", Setup::zoomed,
     {key(Type::keyDown, KeyCode::equal, kCommand), key(Type::keyDown, KeyCode::rightArrow, kControl),
      key(Type::keyUp, KeyCode::rightArrow, kCommand)},
     {kPass, kPass, kPass}, {}},
    {"otherKeysPass", Setup::zoomed, {key(Type::keyDown, KeyCode::s), key(Type::keyUp, KeyCode::s)},
     {kPass, kPass}, {}},

    // ---- Arrows ----
    {"arrowsPassWhenThereIsNothingToPan", Setup::letterBox,
     {key(Type::keyDown, KeyCode::rightArrow), key(Type::keyDown, KeyCode::upArrow, kOption)}, {kPass, kPass}, {}},
    {"arrowsPanInLockedMode", Setup::zoomed,
     {key(Type::keyDown, KeyCode::rightArrow), key(Type::keyUp, KeyCode::rightArrow)}, {kConsume, kPass}, {},
     nullptr,
     [](StageHarness& h) { EXPECT_EQ(h.controller().snapshotCopy().visibleSourceRect.origin, (Point{762, 600})); }},
    {"plainArrowsPassInEdgePush", Setup::zoomed, {key(Type::keyDown, KeyCode::leftArrow)}, {kPass}, {},
     [](StageStartOptions& o, StageHarness&) { o.prefs.panMode = ZoomPanMode::edgePush; }},
    {"optionArrowsPanInCursorFollow", Setup::zoomed, {key(Type::keyDown, KeyCode::leftArrow, kOption)}, {kConsume},
     {}, [](StageStartOptions& o, StageHarness&) { o.prefs.panMode = ZoomPanMode::cursorFollow; },
     [](StageHarness& h) { EXPECT_EQ(h.controller().snapshotCopy().visibleSourceRect.origin, (Point{738, 600})); }},
    {"commandOptionArrowPans", Setup::zoomed, {key(Type::keyDown, KeyCode::downArrow, kCommand | kOption)},
     {kConsume}, {}, nullptr,
     [](StageHarness& h) { EXPECT_EQ(h.controller().snapshotCopy().visibleSourceRect.origin, (Point{750, 612})); }},

    // ---- Click-through ----
    {"clickInsideGoesToTheTargetAtTheSourcePoint", Setup::letterBox,
     {mouse(Type::leftMouseDown, 1000, 800), mouse(Type::leftMouseUp, 1000, 800)}, {kConsume, kConsume},
     {posted(mouse(Type::leftMouseDown, 0, 0), {350, 200}, 77), posted(mouse(Type::leftMouseUp, 0, 0), {350, 200}, 77)}},
    {"moveInsideIsCopiedUnclampedAndPasses", Setup::letterBox,
     {mouse(Type::mouseMoved, 1000, 800), mouse(Type::mouseMoved, 1000, 1202), mouse(Type::mouseMoved, 1000, 100)},
     {kPass, kPass, kPass},
     {posted(mouse(Type::mouseMoved, 0, 0), {350, 200}, 77), posted(mouse(Type::mouseMoved, 0, 0), {350, 300.5}, 77)}},
    {"letterBoxPressThenClampedDrag", Setup::letterBox,
     {mouse(Type::leftMouseDown, 1300, 100), drag(Type::leftMouseDragged, 1300, 50, 8, -4),
      mouse(Type::leftMouseUp, 1300, 60), mouse(Type::leftMouseDragged, 1300, 50)},
     {kConsume, kConsume, kConsume, kConsume},
     {posted(drag(Type::leftMouseDragged, 0, 0, 2, -1), {425, 101}, 77),
      posted(mouse(Type::leftMouseUp, 0, 0), {425, 101}, 77)}},
    {"dragLeavingTheDestinationStaysClamped", Setup::letterBox,
     {mouse(Type::leftMouseDown, 1996, 800), drag(Type::leftMouseDragged, 1999, 1300, 6, 12)},
     {kConsume, kConsume},
     {posted(mouse(Type::leftMouseDown, 0, 0), {599, 200}, 77),
      posted(drag(Type::leftMouseDragged, 0, 0, 1.5, 3), {599, 299}, 77)}},
    {"rightClickAndPlainScrollInside", Setup::letterBox,
     {mouse(Type::rightMouseDown, 400, 600), wheel(400, 600, 3)}, {kConsume, kConsume},
     {posted(mouse(Type::rightMouseDown, 0, 0), {200, 150}, 77), posted(wheel(0, 0, 3), {200, 150}, 77)}, nullptr,
     [](StageHarness& h) { EXPECT_FALSE(h.controller().snapshotCopy().isDraggingMouse); }},
    {"letterBoxScrollIsSwallowed", Setup::letterBox, {wheel(1000, 100, 3)}, {kConsume}, {}},
    {"middleClickIsAPanNotAClick", Setup::zoomed,
     {mouse(Type::otherMouseDown, 1000, 800), mouse(Type::otherMouseDragged, 960, 800),
      mouse(Type::otherMouseUp, 960, 800)},
     {kConsume, kConsume, kConsume}, {}, nullptr,
     [](StageHarness& h) { EXPECT_EQ(h.controller().snapshotCopy().visibleSourceRect.origin, (Point{760, 600})); }},
    {"middleUpWithoutAPanIsDelivered", Setup::zoomed, {mouse(Type::otherMouseUp, 400, 400)}, {kConsume},
     {posted(mouse(Type::otherMouseUp, 0, 0), {850, 700}, 55)}},
    {"wholeDisplayClickGoesToTheOwnerUnderTheSourcePoint", Setup::zoomed,
     {mouse(Type::leftMouseDown, 200, 200), mouse(Type::leftMouseDragged, 800, 200),
      mouse(Type::leftMouseUp, 800, 200), wheel(1200, 1200, 1), wheel(1200, 400, 1)},
     {kConsume, kConsume, kConsume, kConsume, kConsume},
     {posted(mouse(Type::leftMouseDown, 0, 0), {800, 650}, 901),
      posted(mouse(Type::leftMouseDragged, 0, 0), {950, 650}, 901),
      posted(mouse(Type::leftMouseUp, 0, 0), {950, 650}, 901), posted(wheel(0, 0, 1), {1050, 900}, 901),
      posted(wheel(0, 0, 1), {1050, 700}, 902)},
     [](StageStartOptions&, StageHarness& h) {
         // The press at (200, 200) shows source point (800, 650), which 901 owns. The drag to
         // (950, 650) stays with 901 although no entry covers that point. The scroll at (1050,
         // 900) finds no owner and falls back to the receiver of the click, while the one at
         // (1050, 700) goes to 902. None of the copies go to 900.
         h.pidEverywhere.reset();
         h.pidByGlobalCell = {{{10, 8}, 900}, {{8, 6}, 901}, {{10, 7}, 902}};
     },
     [](StageHarness& h) {
         const auto s = h.controller().snapshotCopy();
         // The last scroll was posted to 902, but a scroll does not choose a receiver. Later keys
         // and clicks still start from 901, the application last pressed.
         EXPECT_EQ(s.targetPID, 901);
         EXPECT_EQ(s.activeClickPID, 901);
     }},
};

INSTANTIATE_TEST_SUITE_P(Table, StageInputDecisions, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StageInputEdges, InactiveStagePassesEverything) {
    StageHarness h;
    StageStartOptions o;
    o.wholeDisplay = true;
    h.startLive(o);
    h.controller().stopStage(StageStop::silent);
    // Asks the controller directly and not through the hook, so the verdict is the controller's
    // own answer for a stopped stage.
    const auto d = h.controller().decideInputEvent(mouse(Type::leftMouseDown, 1000, 800));
    EXPECT_EQ(d.answer.verdict, kPass);
    EXPECT_FALSE(d.answer.post);
}

TEST(StageInputEdges, FailedKeyboardEventIsDroppedButSpaceStillConsumed) {
    StageHarness h;
    TargetWindowInfo t;
    t.pid = 77;
    t.globalBounds = {100, 100, 500, 200};
    StageStartOptions o;
    o.target = t;
    h.startLive(o);
    // Makes building the replayed key events fail. Both verdicts stay at consume, since space was
    // already held back from the application when it went down; the tap is lost rather than half
    // delivered.
    h.hook.setKeyboardEventsFail(true);
    EXPECT_EQ(h.hook.deliver(key(Type::keyDown, KeyCode::space)), kConsume);
    EXPECT_EQ(h.hook.deliver(key(Type::keyUp, KeyCode::space)), kConsume);
    EXPECT_TRUE(h.hook.posted().empty());
}

TEST(StageInputEdges, HaloFollowsThePointerThroughTheMainQueue) {
    StageHarness h;
    StageStartOptions o;
    o.wholeDisplay = true;
    o.prefs.halo = true;
    h.startLive(o);
    EXPECT_EQ(h.hook.deliver(mouse(Type::mouseMoved, 300, 100)), kPass);
    // The move has been decided, but the overlay must not have changed yet: it is updated on the
    // main queue and not in the input handler.
    EXPECT_NE(h.controller().canvasView()->overlays().halo.circleBounds, (Rect{274, 1474, 52, 52}));
    h.mainQueue.runPending();
    // The canvas counts y from the bottom, so the pointer at y 100 is at 1600 - 100 = 1500. The
    // 52-point circle then starts at (300 - 26, 1500 - 26) = (274, 1474).
    EXPECT_EQ(h.controller().canvasView()->overlays().halo.circleBounds, (Rect{274, 1474, 52, 52}));
    EXPECT_TRUE(h.controller().canvasView()->overlays().rail.hidden);
}

TEST(StageInputEdges, ChangeDecidedForASessionReplacedMeanwhileIsDropped) {
    StageHarness h;
    StageStartOptions o;
    o.wholeDisplay = true;
    o.extraZoom = 4.0;
    // A query that restarts the stage while an event is being decided.
    LiveStageController* stage = nullptr;
    bool restartOnQuery = false;
    StageDependencies deps = h.dependencies();
    // The owner query is called in the middle of a decision, after the snapshot was taken, which
    // makes it the place to slip in a restart.
    deps.findPIDUnderGlobalPoint = [&](Point) -> std::optional<std::int32_t> {
        // exchange clears the flag before the restart, so a query made by startStage itself does
        // not restart the stage again.
        if (std::exchange(restartOnQuery, false)) stage->startStage(o);
        return 901;
    };
    auto controller = std::make_unique<LiveStageController>(deps);
    stage = controller.get();
    controller->startStage(o);
    const auto sessionBefore = controller->stageSessionID();

    restartOnQuery = true;
    const auto d = controller->decideInputEvent(mouse(Type::leftMouseDown, 200, 200));
    EXPECT_NE(controller->stageSessionID(), sessionBefore);
    // The whole decision is discarded, the post as well as the state change, because it was worked
    // out for a session that no longer exists.
    EXPECT_EQ(d, StageInputDecision{});
    // The new session starts with no drag, whatever the old one decided.
    EXPECT_FALSE(controller->snapshotCopy().isDraggingMouse);
    controller.reset();
}

// ---- The decider alone --------------------------------------------------------------

using Zone = StageInputAnswer::Zone;
using Change = StageInputDecision::SnapshotChange;

// The two stages of the table above, as the decider sees them.
StageInputDecider::StageState letterBoxStage() {
    // Written out by hand so that the decider runs without a controller. The 500 x 200 window
    // fills the width at 2000 / 500 = 4 and becomes 800 high, which leaves (1600 - 800) / 2 = 400
    // above and below.
    StageInputDecider::StageState stage;
    auto& s = stage.snapshot;
    s.active = true;
    s.targetPID = 77;
    s.activeClickPID = 77;
    s.captureRect = {100, 100, 500, 200};
    // The whole capture is visible, so there is nothing to pan and plain arrow keys pass.
    s.visibleSourceRect = s.captureRect;
    s.destinationRect = {0, 400, 2000, 800};
    s.screenGlobalRect = {0, 0, 2000, 1600};
    s.effectiveScale = 4.0;
    s.pillGlobalRect = {844, 14, 312, 34};
    return stage;
}

// A receiver of 0 stands for none chosen yet. The zone rows use it to tell a move that is copied
// from one that only lies over a possible click target.
StageInputDecider::StageState zoomedStage(std::int32_t receiver = 55) {
    StageInputDecider::StageState stage;
    auto& s = stage.snapshot;
    s.active = true;
    s.targetPID = receiver;
    s.activeClickPID = receiver;
    s.wholeDisplayCapture = true;
    s.captureRect = {0, 0, 2000, 1600};
    s.visibleSourceRect = {750, 600, 500, 400};
    s.destinationRect = s.captureRect;
    s.screenGlobalRect = s.captureRect;
    s.effectiveScale = 4.0;
    s.pillGlobalRect = {844, 14, 312, 34};
    return stage;
}

// Takes the stage by value, so a row changes its own copy and the shared starting state remains as
// it was.
template <typename Edit>
StageInputDecider::StageState edited(StageInputDecider::StageState stage, Edit edit) {
    edit(stage.snapshot);
    return stage;
}

// What the decider's queries answer for a row.
struct DesktopAround {
    // Gives one answer for every point. Without a value nobody owns any point, which is how a
    // whole-display click ends up with no receiver.
    std::optional<std::int32_t> ownerEverywhere;
    std::vector<Rect> companionRects;
    bool boxSelectionOpen = false;

    StageInputDecider decider() const {
        // The queries are passed by position: owner of a point, companion rectangles, box
        // selection open. Each captures a copy, so the decider does not depend on this object
        // staying alive.
        return StageInputDecider({[owner = ownerEverywhere](Point) { return owner; },
                                  [rects = companionRects] { return rects; },
                                  [open = boxSelectionOpen] { return open; }});
    }
};

DesktopAround ownedEverywhereBy(std::int32_t pid) {
    DesktopAround desktop;
    desktop.ownerEverywhere = pid;
    return desktop;
}

DesktopAround withCompanionWindow(const Rect& rect) {
    DesktopAround desktop;
    desktop.companionRects = {rect};
    return desktop;
}

DesktopAround withBoxSelectionOpen() {
    DesktopAround desktop;
    desktop.boxSelectionOpen = true;
    return desktop;
}

// What a click where a plain move leaves the pointer would reach: the answer
// a platform keeps the real pointer and its grab by.
struct ZoneCase {
    const char* name;
    StageInputDecider::StageState stage;
    DesktopAround desktop;
    Point at;
    Zone zone;
    Point clickPoint;  // content rows only
    // The application that gets a copy of the move, or no value if none is sent. Content does not
    // imply a copy: the zone says where a click would go, not where this move went.
    std::optional<std::int32_t> postedTo;
};

class StageInputZones : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(StageInputZones, PlainMovesReportWhereAClickWouldGo) {
    const auto& c = GetParam();
    // Only plain moves are sent, so the zone has to follow from the stage and the desktop alone,
    // without a press to reveal it.
    const auto d = c.desktop.decider().decide(c.stage, mouse(Type::mouseMoved, c.at.x, c.at.y));
    EXPECT_EQ(d.answer.verdict, kPass);
    EXPECT_EQ(d.answer.zone, c.zone);
    if (c.zone == Zone::content) {
        EXPECT_EQ(d.answer.clickPoint, c.clickPoint);
    }
    // This stops the test on a mismatch, because the post is dereferenced below.
    ASSERT_EQ(d.answer.post.has_value(), c.postedTo.has_value());
    if (c.postedTo) {
        EXPECT_EQ(d.answer.post->pid, *c.postedTo);
        EXPECT_EQ(d.answer.post->event.location, c.clickPoint);
    }
    // A move may be copied, but it must not choose a receiver or start a drag.
    EXPECT_FALSE(d.snapshotChange);
}

// In a bar nothing can be clicked, but during a drag the same point (1000, 100) is content,
// clamped to (350, 101). The pill is free unless a hand pan is under way; then (1000, 20) maps to
// (750 + 250, 600 + 5) = (1000, 605). On the whole display a move is copied to the stage's
// receiver 55 even where 901 owns the point. With no receiver there is no copy, yet the zone is
// still content as long as someone owns the point.
const std::vector<ZoneCase> kZoneRows = {
    {"insideTheWindowIsContentWhereTheMoveIsCopied", letterBoxStage(), {}, {1000, 800}, Zone::content, {350, 200},
     77},
    {"letterBoxBarIsBlocked", letterBoxStage(), {}, {1000, 100}, Zone::blocked, {}, std::nullopt},
    {"barDuringADragIsContentAtTheClampedPoint",
     edited(letterBoxStage(), [](StageTransformSnapshot& s) { s.isDraggingMouse = true; }), {}, {1000, 100},
     Zone::content, {350, 101}, std::nullopt},
    {"pillIsFree", letterBoxStage(), {}, {1000, 20}, Zone::free, {}, std::nullopt},
    {"pillDuringAHandPanIsContent",
     edited(zoomedStage(), [](StageTransformSnapshot& s) { s.isSpacePanning = true; }), {}, {1000, 20},
     Zone::content, {1000, 605}, 55},
    {"companionWindowIsFree", letterBoxStage(), withCompanionWindow({0, 500, 300, 300}), {100, 600}, Zone::free, {},
     std::nullopt},
    {"offTheStageScreenIsFree", letterBoxStage(), {}, {2500, 800}, Zone::free, {}, std::nullopt},
    {"openBoxSelectionIsFree", letterBoxStage(), withBoxSelectionOpen(), {1000, 800}, Zone::free, {},
     std::nullopt},
    {"inactiveStageIsFree", edited(letterBoxStage(), [](StageTransformSnapshot& s) { s.active = false; }), {},
     {1000, 800}, Zone::free, {}, std::nullopt},
    {"wholeDisplayReceiverIsContentWhereTheMoveIsCopied", zoomedStage(), ownedEverywhereBy(901), {400, 400},
     Zone::content, {850, 700}, 55},
    {"wholeDisplayWithoutReceiverIsContentOverAnOwner", zoomedStage(0), ownedEverywhereBy(901), {400, 400},
     Zone::content, {850, 700}, std::nullopt},
    {"wholeDisplayWithNobodyThereIsBlocked", zoomedStage(0), {}, {400, 400}, Zone::blocked, {}, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Table, StageInputZones, ::testing::ValuesIn(kZoneRows),
                         [](const auto& info) { return std::string(info.param.name); });

// What an event writes back into the snapshot; none when it changes nothing.
struct ChangeCase {
    const char* name;
    StageInputDecider::StageState stage;
    DesktopAround desktop;
    StageInputEvent event;
    InputVerdict verdict;
    std::function<void(Change&)> expect = nullptr;  // unset: no change at all
};

class StageInputChanges : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(StageInputChanges, WriteBackHoldsExactlyWhatTheEventMoved) {
    const auto& c = GetParam();
    const auto d = c.desktop.decider().decide(c.stage, c.event);
    EXPECT_EQ(d.answer.verdict, c.verdict);
    if (!c.expect) {
        EXPECT_FALSE(d.snapshotChange);
        return;
    }
    // The expectation starts from the values before the event, and the row alters only what should
    // move. Comparing the whole change therefore also catches a field that was altered by mistake.
    Change expected = Change::of(c.stage.snapshot);
    c.expect(expected);
    EXPECT_EQ(d.snapshotChange, expected);
}

// An arrow key moves the view 12 source points at this zoom, from 750 to 762. The furthest origin
// to the right is 2000 - 500 = 1500; there the key is still consumed, but no change is returned.
const std::vector<ChangeCase> kChangeRows = {
    {"plainMoveChangesNothing", letterBoxStage(), {}, mouse(Type::mouseMoved, 1000, 800), kPass},
    {"zoomWheelChangesNothing", letterBoxStage(), {}, wheel(1000, 800, 1, kOption), kConsume},
    {"leftDownStartsADragForTheOwner", zoomedStage(), ownedEverywhereBy(901), mouse(Type::leftMouseDown, 200, 200),
     kConsume, [](Change& x) {
         x.isDraggingMouse = true;
         // A press makes the owner under the pointer both the general receiver and the receiver of
         // the click, replacing 55. The right button does this too, but without marking a drag.
         x.targetPID = x.activeClickPID = 901;
     }},
    {"rightDownChoosesTheReceiverWithoutADrag", zoomedStage(), ownedEverywhereBy(901),
     mouse(Type::rightMouseDown, 200, 200), kConsume, [](Change& x) { x.targetPID = x.activeClickPID = 901; }},
    {"leftUpEndsTheDrag", edited(letterBoxStage(), [](StageTransformSnapshot& s) { s.isDraggingMouse = true; }), {},
     mouse(Type::leftMouseUp, 1000, 800), kConsume, [](Change& x) { x.isDraggingMouse = false; }},
    {"spaceDownHoldsSpaceAfresh",
     edited(letterBoxStage(), [](StageTransformSnapshot& s) { s.spaceUsedForPan = true; }), {},
     key(Type::keyDown, KeyCode::space), kConsume,
     [](Change& x) {
         x.spaceHeld = true;
         // The flag may be left over from an earlier pan. If it were not cleared here, releasing
         // space after a simple tap would count as the end of a pan and the tap would not be
         // replayed.
         x.spaceUsedForPan = false;
     }},
    {"spaceAutorepeatChangesNothing", edited(letterBoxStage(), [](StageTransformSnapshot& s) { s.spaceHeld = true; }),
     {}, key(Type::keyDown, KeyCode::space, 0, true), kConsume},
    {"spaceUpEndsThePan",
     edited(zoomedStage(),
            [](StageTransformSnapshot& s) { s.spaceHeld = s.isSpacePanning = s.spaceUsedForPan = true; }),
     {}, key(Type::keyUp, KeyCode::space), kConsume,
     [](Change& x) { x.spaceHeld = x.isSpacePanning = x.spaceUsedForPan = false; }},
    {"optionPressBeginsAHandPan", zoomedStage(), {}, mouse(Type::leftMouseDown, 1000, 800, kOption), kConsume,
     [](Change& x) {
         // The press moves nothing yet. It records the point from which the first drag event
         // measures its distance.
         x.isSpacePanning = true;
         x.lastPanScreenPt = {1000, 800};
     }},
    {"handPanMovesTheViewAgainstTheHand",
     edited(zoomedStage(),
            [](StageTransformSnapshot& s) {
                s.isSpacePanning = true;
                s.lastPanScreenPt = {1000, 800};
            }),
     {}, mouse(Type::leftMouseDragged, 1040, 780, kOption), kConsume,
     [](Change& x) {
         // The reference point moves along with the hand, so each event pans by its own step and
         // not by the distance from the press.
         x.lastPanScreenPt = {1040, 780};
         x.visibleSourceOrigin = {740, 605};
     }},
    {"arrowPansTheView", zoomedStage(), {}, key(Type::keyDown, KeyCode::rightArrow), kConsume,
     [](Change& x) { x.visibleSourceOrigin = {762, 600}; }},
    {"arrowAtTheBorderChangesNothing",
     edited(zoomedStage(), [](StageTransformSnapshot& s) { s.visibleSourceRect.origin = {1500, 600}; }), {},
     key(Type::keyDown, KeyCode::rightArrow), kConsume},
};

INSTANTIATE_TEST_SUITE_P(Table, StageInputChanges, ::testing::ValuesIn(kChangeRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StageInputDecider, PanPublishesTheUniformsOfTheViewItLeaves) {
    const auto stage = zoomedStage();
    const auto d = DesktopAround{}.decider().decide(stage, key(Type::keyDown, KeyCode::rightArrow));
    // Both parts must be present before either is dereferenced: the uniforms to draw with and the
    // change to store.
    ASSERT_TRUE(d.publish && d.snapshotChange);
    auto after = stage.snapshot;
    d.snapshotChange->applyTo(after);
    // The uniforms must be built from the snapshot after the change. If they came from the state
    // before it, the picture would lag one step behind the stored view; the inequality below rules
    // that out by showing that the two differ.
    EXPECT_EQ(*d.publish, StageTransform::buildUniforms(after, stage.filter));
    EXPECT_NE(*d.publish, StageTransform::buildUniforms(stage.snapshot, stage.filter));
}


}  // namespace
}  // namespace vistrel::testing

namespace vistrel::testing {
namespace {

TEST(StageDragTelling, LeftDragsThatReachTheApplicationAreToldAfterTheDecisionAndOtherGesturesAreNot) {
    StageHarness h;
    StageStartOptions o;
    TargetWindowInfo t;
    t.pid = 77;
    t.globalBounds = {100, 100, 500, 200};
    o.target = t;
    h.startLive(o);
    std::vector<StageDrag> told;
    // The observer writes to a local vector, and the test later replaces it with an empty one.
    h.controller().setDragObserver([&told](const StageDrag& drag) { told.push_back(drag); });

    h.hook.deliver(mouse(Type::leftMouseDown, 400, 800));
    EXPECT_TRUE(told.empty()) << "told inside the input handler, which may only post";
    h.hook.deliver(drag(Type::leftMouseDragged, 440, 800, 40, 0));
    h.hook.deliver(mouse(Type::leftMouseUp, 440, 800));
    // A hand pan (Alt and the left button) and a right-button drag move no control.
    h.hook.deliver(mouse(Type::leftMouseDown, 1000, 800, kOption));
    h.hook.deliver(drag(Type::leftMouseDragged, 1040, 800, 40, 0));
    h.hook.deliver(mouse(Type::leftMouseUp, 1040, 800));
    h.hook.deliver(mouse(Type::rightMouseDown, 400, 800));
    h.hook.deliver(drag(Type::rightMouseDragged, 440, 800, 40, 0));
    // Only now are the queued notices delivered. All three gestures have finished by then, so the
    // order and content expected below also show that nothing from the hand pan or the right
    // button slipped in.
    h.settle();

    // Points are in source coordinates: x 400 gives 100 + 400 / 4 = 200, x 440 gives 210, and y
    // 800 gives 100 + (800 - 400) / 4 = 200.
    EXPECT_EQ(told, (std::vector<StageDrag>{{StageDrag::Phase::pressed, {200, 200}, 77},
                                            {StageDrag::Phase::moved, {210, 200}, 77},
                                            {StageDrag::Phase::released, {210, 200}, 77}}));
    h.controller().setDragObserver({});
    // The press is delivered and settled as before, so the count would rise to 4 if the old
    // observer were still called.
    h.hook.deliver(mouse(Type::leftMouseDown, 400, 800));
    h.settle();
    EXPECT_EQ(told.size(), 3u) << "an empty observer stops the telling";
}

}  // namespace
}  // namespace vistrel::testing

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "StageHarness.hpp"
#include "platform/KeyboardEvent.hpp"
#include "stage/StageCanvasView.hpp"

namespace vistrel::testing {
namespace {

using Type = StageEventType;
constexpr auto kPass = InputVerdict::pass;
constexpr auto kConsume = InputVerdict::consume;
constexpr std::uint64_t kOption = EventFlags::option;
constexpr std::uint64_t kShift = EventFlags::shift;
constexpr std::uint64_t kControl = EventFlags::control;
constexpr std::uint64_t kCommand = EventFlags::command;

StageInputEvent mouse(Type type, double x, double y, std::uint64_t flags = 0) {
    StageInputEvent e;
    e.type = type;
    e.location = {x, y};
    e.flags = flags;
    return e;
}

StageInputEvent drag(Type type, double x, double y, double dx, double dy) {
    auto e = mouse(type, x, y);
    e.mouseDeltaX = dx;
    e.mouseDeltaY = dy;
    return e;
}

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

StageInputEvent key(Type type, std::uint16_t code, std::uint64_t flags = 0, bool autorepeat = false) {
    StageInputEvent e;
    e.type = type;
    e.keyCode = code;
    e.flags = flags;
    e.autorepeat = autorepeat;
    return e;
}

StageInputEvent marked(StageInputEvent e) {
    e.sourceUserData = kStageSyntheticEventMarker;
    return e;
}

// What the target receives: the incoming event, marked and moved to `at`.
FakeInputHook::Posted posted(StageInputEvent e, Point at, std::int32_t pid) {
    e.location = at;
    e.sourceUserData = kStageSyntheticEventMarker;
    return {e, pid};
}

FakeInputHook::Posted spacePosted(Type type, std::int32_t pid) {
    return {marked(key(type, KeyCode::space)), pid};
}

// letterBox: a 500 x 200 window of pid 77 at (100, 100) on the 2000 x 1600
// screen: scale 4, dst (0, 400, 2000, 800); src = (100 + x/4, 100 + (y-400)/4);
// nothing to pan. The corner pill is at top-left (1674, 14, 312, 34).
// zoomed: the whole display at 4x about the centre: vis (750, 600, 500, 400),
// dst = the screen; src = (750 + x/4, 600 + y/4); receiver pid 55 everywhere
// unless the row maps cells.
enum class Setup { letterBox, zoomed };

struct InputCase {
    const char* name;
    Setup setup;
    std::vector<StageInputEvent> events;
    std::vector<InputVerdict> verdicts;  // one per event
    std::vector<FakeInputHook::Posted> posts;
    std::function<void(StageStartOptions&, StageHarness&)> arrange = nullptr;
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
        o.extraZoom = 4.0;
        h.pidEverywhere = 55;
    }
    if (c.arrange) c.arrange(o, h);
    h.startLive(o);
    ASSERT_TRUE(h.hook.isInstalled());

    std::vector<InputVerdict> verdicts;
    for (const auto& e : c.events) verdicts.push_back(h.hook.deliver(e).value_or(kPass));
    EXPECT_EQ(verdicts, c.verdicts);
    EXPECT_EQ(h.hook.posted(), c.posts);
    if (c.check) c.check(h);
}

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
     {mouse(Type::leftMouseDown, 1700, 20), mouse(Type::leftMouseUp, 1700, 20)}, {kPass, kPass}, {}},
    {"pillHitAreaIsGrownBy4", Setup::letterBox,
     {mouse(Type::leftMouseDown, 1670.5, 10.5), mouse(Type::leftMouseDown, 1669.5, 20)}, {kPass, kConsume}, {}},
    {"pillDuringAHandPanIsConsumed", Setup::zoomed,
     {mouse(Type::leftMouseDown, 1500, 100, kOption), mouse(Type::leftMouseDragged, 1700, 20, kOption),
      mouse(Type::leftMouseUp, 1700, 20)},
     {kConsume, kConsume, kConsume}, {}},
    {"companionWindowPassesAndGetsNoCopy", Setup::letterBox,
     {mouse(Type::leftMouseDown, 100, 600), mouse(Type::mouseMoved, 100, 600)}, {kPass, kPass}, {},
     [](StageStartOptions&, StageHarness& h) { h.ambientRects = {{0, 500, 300, 300}}; }},

    // ---- Zoom wheel ----
    {"optionWheelZoomsAboutThePointer", Setup::letterBox, {wheel(1000, 800, 1, kOption)}, {kConsume}, {}, nullptr,
     [](StageHarness& h) {
         h.scaleReports.clear();
         h.mainQueue.runPending();
         ASSERT_EQ(h.scaleReports.size(), 1u);
         EXPECT_NEAR(h.scaleReports[0].first, 4.0 * std::exp(0.168), 1e-9);
     }},
    {"bigWheelStepIsCappedAt035", Setup::zoomed, {wheel(1000, 800, -100, kControl)}, {kConsume}, {}, nullptr,
     [](StageHarness& h) {
         h.mainQueue.runPending();
         EXPECT_NEAR(h.controller().snapshotCopy().effectiveScale, 4.0 * std::exp(-0.35), 1e-9);
     }},
    {"zoomWheelBelow001IsConsumedWithoutZoom", Setup::letterBox,
     {smoothWheel(1000, 800, 0.01, kCommand), smoothWheel(1000, 800, -0.005, kOption)}, {kConsume, kConsume}, {},
     nullptr,
     [](StageHarness& h) {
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
     {mouse(Type::leftMouseDown, 1000, 100), drag(Type::leftMouseDragged, 1000, 50, 8, -4),
      mouse(Type::leftMouseUp, 1000, 60), mouse(Type::leftMouseDragged, 1000, 50)},
     {kConsume, kConsume, kConsume, kConsume},
     {posted(drag(Type::leftMouseDragged, 0, 0, 2, -1), {350, 101}, 77),
      posted(mouse(Type::leftMouseUp, 0, 0), {350, 101}, 77)}},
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
         h.pidEverywhere.reset();
         h.pidByGlobalCell = {{{10, 8}, 900}, {{8, 6}, 901}, {{10, 7}, 902}};
     },
     [](StageHarness& h) {
         const auto s = h.controller().snapshotCopy();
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
    const auto d = h.controller().decideInputEvent(mouse(Type::leftMouseDown, 1000, 800));
    EXPECT_EQ(d.verdict, kPass);
    EXPECT_FALSE(d.post);
}

TEST(StageInputEdges, FailedKeyboardEventIsDroppedButSpaceStillConsumed) {
    StageHarness h;
    TargetWindowInfo t;
    t.pid = 77;
    t.globalBounds = {100, 100, 500, 200};
    StageStartOptions o;
    o.target = t;
    h.startLive(o);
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
    EXPECT_NE(h.controller().canvasView()->overlays().halo.circleBounds, (Rect{274, 1474, 52, 52}));
    h.mainQueue.runPending();
    EXPECT_EQ(h.controller().canvasView()->overlays().halo.circleBounds, (Rect{274, 1474, 52, 52}));
    EXPECT_TRUE(h.controller().canvasView()->overlays().rail.hidden);
}

}  // namespace
}  // namespace vistrel::testing

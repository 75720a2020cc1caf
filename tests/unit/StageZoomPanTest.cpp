/*
 * Drives a live stage through StageHarness and checks how zooming, region locks and panning change
 * its view. A test sets the pointer if it matters, starts the stage with options built here, then
 * calls the controller or delivers an input event through the hook, and reads the outcome from the
 * snapshot, the scale reports and the canvas uniforms. The start itself depends on the pointer and
 * may send reports, so the pointer is set before it and the reports are cleared after it.
 * NextWholeScale tests the stepping rule directly, with no stage.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "StageHarness.hpp"
#include "platform/KeyboardEvent.hpp"
#include "stage/StageCanvasView.hpp"
#include "stage/StageTransform.hpp"
#include "stage/StageViewport.hpp"

namespace vistrel::testing {
namespace {

// The tolerance absorbs rounding from divisions that do not come out even, such as 2000 / 3 in the
// pointer zoom test below.
void expectRectNear(const Rect& actual, const Rect& expected, double tolerance = 1e-9) {
    EXPECT_NEAR(actual.minX(), expected.minX(), tolerance);
    EXPECT_NEAR(actual.minY(), expected.minY(), tolerance);
    EXPECT_NEAR(actual.width(), expected.width(), tolerance);
    EXPECT_NEAR(actual.height(), expected.height(), tolerance);
}

// A 2000 x 1600 screen. "window" captures a 500 x 400 window (base scale 4,
// no letter-box); "letterBox" a 500 x 200 one (base 4, dst 800 high at y 400);
// "whole" the whole screen (base 1), zoomed by the given factor about the
// screen's centre.
enum class Setup { window, letterBox, whole };

// Panning is locked unless a test asks for another mode, so pointer moves do not shift the view by
// accident.
StageStartOptions options(Setup setup, double extraZoom = 1.0, ZoomPanMode pan = ZoomPanMode::locked) {
    StageStartOptions o;
    o.extraZoom = extraZoom;
    o.prefs.panMode = pan;
    // The whole display needs no target, so this returns before a window is filled in.
    if (setup == Setup::whole) {
        o.wholeDisplay = true;
        return o;
    }
    TargetWindowInfo t;
    t.pid = 77;
    t.windowID = 5;
    t.globalBounds = setup == Setup::window ? Rect{100, 100, 500, 400} : Rect{100, 100, 500, 200};
    o.target = t;
    return o;
}

// ---- Zoom -----------------------------------------------------------------------

struct ZoomCase {
    const char* name;
    Setup setup;
    double startZoom;
    // Relative to the current scale, whereas absolute is a factor over the base scale. If both are
    // given, absolute decides.
    std::optional<double> multiplier;
    std::optional<double> absolute;
    // In screen points. When empty, the zoom is about the centre of the screen.
    std::optional<Point> anchor;
    double expectedScale;
    // Left empty where the case is about the limit of the scale and not about the position.
    std::optional<Rect> expectedVisible;
    // The scale over the base scale, for example 48 / 4 = 12.
    double expectedExtra;
    // Last and with a default, so a case can leave it out. The default is the centre of the
    // screen, which centres the starting view.
    Point startMouseGlobal{1000, 800};
};

class StageZoom : public ::testing::TestWithParam<ZoomCase> {};

TEST_P(StageZoom, ScaleVisibleSourceAndReport) {
    const auto& c = GetParam();
    StageHarness h;
    // Has to come before the start, because the first view is placed around the pointer.
    h.setMouseGlobal(c.startMouseGlobal);
    h.startLive(options(c.setup, c.startZoom));
    // Drops what the start reported, so that the count of one below belongs to the zoom.
    h.scaleReports.clear();
    h.controller().applyZoomAtPoint(c.multiplier, c.absolute, c.anchor);
    const auto s = h.controller().snapshotCopy();
    EXPECT_NEAR(s.effectiveScale, c.expectedScale, 1e-9);
    if (c.expectedVisible) expectRectNear(s.visibleSourceRect, *c.expectedVisible);
    EXPECT_FALSE(s.isRegionLock);
    EXPECT_NEAR(h.controller().currentExtraZoom(), c.expectedExtra, 1e-9);
    // An ASSERT, since the lines below index the first report.
    ASSERT_EQ(h.scaleReports.size(), 1u);
    EXPECT_NEAR(h.scaleReports[0].first, c.expectedScale, 1e-9);
    EXPECT_FALSE(h.scaleReports[0].second);
    // The canvas must already hold the new scale when the call returns. The uniform block stores
    // floats, hence the cast and the float comparison.
    EXPECT_FLOAT_EQ(h.controller().canvasView()->latestUniforms().scaleAndFilter[0],
                    static_cast<float>(c.expectedScale));
    // The view never leaves the capture. The far edges get a small allowance because origin plus
    // size can round up slightly.
    EXPECT_GE(s.visibleSourceRect.minX(), s.captureRect.minX());
    EXPECT_GE(s.visibleSourceRect.minY(), s.captureRect.minY());
    EXPECT_LE(s.visibleSourceRect.maxX(), s.captureRect.maxX() + 1e-9);
    EXPECT_LE(s.visibleSourceRect.maxY(), s.captureRect.maxY() + 1e-9);
}

// The scale is held between the base and 12 times the base: 4 * 100 is cut to 48, and 8 * 0.01 is
// raised to 4. An anchor keeps its source point in place: at (10, 10) going from 1 to 4 the origin
// is 10 - 10 / 4 = 7.5. In the letter-box case 350 - 0.5 * 250 = 225, while 200 - 0.0625 * 200 =
// 187.5 is pushed back to 100, as the view is as high as the capture.
INSTANTIATE_TEST_SUITE_P(
    Table, StageZoom,
    ::testing::Values(
        ZoomCase{"ceilingIs48AtBase4", Setup::window, 1.0, 100.0, std::nullopt, std::nullopt, 48.0, std::nullopt, 12.0},
        ZoomCase{"ceilingIs12AtBase1", Setup::whole, 1.0, std::nullopt, 30.0, std::nullopt, 12.0, std::nullopt, 12.0},
        ZoomCase{"zoomOutStopsAtTheCapture", Setup::window, 2.0, 0.01, std::nullopt, Point{1000, 800}, 4.0,
                 Rect{100, 100, 500, 400}, 1.0},
        ZoomCase{"absoluteWinsOverMultiplier", Setup::whole, 1.0, 8.0, 2.0, Point{1000, 800}, 2.0,
                 Rect{500, 400, 1000, 800}, 2.0},
        // Anchored in the letter-box strip above dst: the view's centre (350, 200)
        // is kept at the anchor's relative place (x 0.5, y 0.0625).
        ZoomCase{"letterBoxAnchorUsesTheViewCentre", Setup::letterBox, 1.0, 2.0, std::nullopt, Point{1000, 100}, 8.0,
                 Rect{225, 100, 250, 200}, 2.0},
        ZoomCase{"noAnchorZoomsAboutTheScreenCentre", Setup::whole, 1.0, 4.0, std::nullopt, std::nullopt, 4.0,
                 Rect{750, 600, 500, 400}, 4.0},
        ZoomCase{"anchorNearTheCornerKeepsItsPoint", Setup::whole, 1.0, 4.0, std::nullopt, Point{10, 10}, 4.0,
                 Rect{7.5, 7.5, 500, 400}, 4.0},
        // From vis (0, 0, 500, 400) out to scale 2 about the screen centre: the
        // source point (250, 200) would need an origin of (-250, -200).
        ZoomCase{"zoomOutClampedAtTheCaptureCorner", Setup::whole, 4.0, 0.5, std::nullopt, Point{1000, 800}, 2.0,
                 Rect{0, 0, 1000, 800}, 2.0, Point{1, 1}}),
    [](const auto& info) { return info.param.name; });

struct AnchorCase {
    const char* name;
    Point anchor;
    double multiplier;
};

class StageZoomAnchor : public ::testing::TestWithParam<AnchorCase> {};

// Holds as long as the new view fits in the capture without being pushed back, so a new case needs
// an anchor and a factor that stay clear of the borders. For outALittle the scale is 1.6, the
// source point (950, 750) and the origin (387.5, 312.5), with a view of 1250 x 1000 that ends well
// inside.
TEST_P(StageZoomAnchor, KeepsTheSourcePointUnderTheAnchor) {
    const auto& c = GetParam();
    StageHarness h;
    h.startLive(options(Setup::whole, 2.0));
    // Mapped without a clamp, so a drifting point cannot be hidden by a bound.
    const auto before = StageTransform::mapScreenPointToSource(h.controller().snapshotCopy(), c.anchor,
                                                               SourcePointClamp::none);
    h.controller().applyZoomAtPoint(c.multiplier, std::nullopt, c.anchor);
    const auto after = StageTransform::mapScreenPointToSource(h.controller().snapshotCopy(), c.anchor,
                                                              SourcePointClamp::none);
    EXPECT_NEAR(after.x, before.x, 1e-9);
    EXPECT_NEAR(after.y, before.y, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Table, StageZoomAnchor,
                         ::testing::Values(AnchorCase{"inAtUpperLeftThird", {640, 520}, 1.5},
                                           AnchorCase{"inAtLowerRight", {1500, 1200}, 3.0},
                                           AnchorCase{"outALittle", {900, 700}, 0.8}),
                         [](const auto& info) { return info.param.name; });

// An anchor alone is no request to zoom, and a stopped stage ignores both zoom and region calls.
TEST(StageZoomEdges, NothingHappensWithoutArgumentsOrWhileInactive) {
    StageHarness h;
    h.startLive(options(Setup::whole, 2.0));
    h.scaleReports.clear();
    const auto before = h.controller().snapshotCopy();
    h.controller().applyZoomAtPoint(std::nullopt, std::nullopt, Point{5, 5});
    EXPECT_EQ(h.controller().snapshotCopy(), before);
    h.controller().stopStage(StageStop::silent);
    h.controller().applyZoomAtPoint(2.0, std::nullopt, std::nullopt);
    h.controller().applyRegionLock({0, 0, 100, 100});
    // Covers the whole run since the reports were cleared: the empty call, the silent stop and the
    // two calls after it.
    EXPECT_TRUE(h.scaleReports.empty());
}

TEST(StageZoomEdges, UpdateZoomAndFitZoomsAboutThePointerAndFloorsAtOne) {
    StageHarness h;
    h.startLive(options(Setup::whole, 2.0));
    h.setMouseGlobal({1000, 800});
    // The capture is as wide as the screen, so fitting the width also gives a base scale of 1.
    h.controller().updateZoomAndFit(ZoomFitMode::fitHorizontalWidth, 0.3);
    EXPECT_EQ(h.controller().currentExtraZoom(), 1.0);
    EXPECT_EQ(h.controller().snapshotCopy().effectiveScale, 1.0);
    h.controller().updateZoomAndFit(ZoomFitMode::fitScreen, 3.0);
    // The view is 2000 / 3 by 1600 / 3, centred on the pointer: 1000 - 333.33 = 666.67 and 800 -
    // 266.67 = 533.33.
    expectRectNear(h.controller().snapshotCopy().visibleSourceRect, {666.6666666666667, 533.3333333333334,
                                                                    666.6666666666666, 533.3333333333334});
}

// ---- Whole scales while the pixel scaling is on ------------------------------------

struct WholeStepCase {
    const char* name;
    Setup setup;
    double startZoom;
    std::vector<double> multipliers;  // steps in order: keys 1.25 / 0.8, wheel notches about 1.18
    double expectedScale;
};

class StageWholeZoomSteps : public ::testing::TestWithParam<WholeStepCase> {};

TEST_P(StageWholeZoomSteps, LandOnWholeScales) {
    const auto& c = GetParam();
    StageHarness h;
    StageStartOptions o = options(c.setup, c.startZoom);
    // Part of the start options, so it has to be set before the stage starts.
    o.prefs.scaling = StageScalingMode::pixels;
    h.startLive(o);
    // Applied one at a time, because steps too small to act on are carried over to the next call.
    // Passing their product once would not exercise that.
    for (const double m : c.multipliers) h.controller().applyZoomAtPoint(m, std::nullopt, std::nullopt);
    EXPECT_NEAR(h.controller().snapshotCopy().effectiveScale, c.expectedScale, 1e-9);
}

// A step goes to the neighbouring whole number and not to the product: 1 * 1.25 gives 2. Two steps
// of 1.05 make 1.1025 and leave the scale at 1; four make about 1.2155 and give exactly one step.
// From 2.5 the next stops are 3 and 2, so a fractional start does not persist.
INSTANTIATE_TEST_SUITE_P(
    Table, StageWholeZoomSteps,
    ::testing::Values(
        // The whole screen starts at 1x: each key press is one whole step.
        WholeStepCase{"keyUpFromOne", Setup::whole, 1.0, {1.25}, 2.0},
        WholeStepCase{"threeKeysUp", Setup::whole, 1.0, {1.25, 1.25, 1.25}, 4.0},
        WholeStepCase{"upThenDown", Setup::whole, 1.0, {1.25, 1.25, 0.8}, 2.0},
        // A fractional zoom set from elsewhere goes to the next whole scale either way.
        WholeStepCase{"fractionalUp", Setup::whole, 2.5, {1.25}, 3.0},
        WholeStepCase{"fractionalDown", Setup::whole, 2.5, {0.8}, 2.0},
        // Small touchpad steps add up before one whole step is taken.
        WholeStepCase{"smallStepsWaitToAddUp", Setup::whole, 1.0, {1.05, 1.05}, 1.0},
        WholeStepCase{"smallStepsAddUp", Setup::whole, 1.0, {1.05, 1.05, 1.05, 1.05}, 2.0},
        // The fit of this window is 4x: its floor is the fit, its ceiling 12 times it.
        WholeStepCase{"downStopsAtTheFit", Setup::window, 1.0, {0.8, 0.8}, 4.0},
        WholeStepCase{"upFromTheFit", Setup::window, 1.0, {1.25}, 5.0}),
    [](const auto& info) { return info.param.name; });

// Rounding to whole scales applies to multipliers; an absolute factor of 2.5 stays 2.5 even in
// pixel mode.
TEST(StageWholeZoomSteps, AFactorAskedForOutrightIsTakenAsItIs) {
    StageHarness h;
    StageStartOptions o = options(Setup::whole, 1.0);
    o.prefs.scaling = StageScalingMode::pixels;
    h.startLive(o);
    h.controller().applyZoomAtPoint(std::nullopt, 2.5, std::nullopt);
    EXPECT_NEAR(h.controller().snapshotCopy().effectiveScale, 2.5, 1e-9);
}

TEST(StageWholeZoomSteps, TheOtherScalingsZoomSmoothly) {
    for (const StageScalingMode mode : {StageScalingMode::smooth, StageScalingMode::edges}) {
        // A new harness for each mode, so neither the scale nor a carried-over step leaks into the
        // next round.
        StageHarness h;
        StageStartOptions o = options(Setup::whole, 1.0);
        o.prefs.scaling = mode;
        h.startLive(o);
        h.controller().applyZoomAtPoint(1.25, std::nullopt, std::nullopt);
        EXPECT_NEAR(h.controller().snapshotCopy().effectiveScale, 1.25, 1e-9) << rawValue(mode);
    }
}

struct NextWholeCase {
    const char* name;
    double current;
    bool upwards;
    // The fit, which is the lowest scale and may be fractional.
    double base;
    // The ceiling, in the table 12 times the base: 12 * 2.37 = 28.44.
    double max;
    double expected;
};

class NextWholeScale : public ::testing::TestWithParam<NextWholeCase> {};

TEST_P(NextWholeScale, StepsToTheNeighbouringWholeScale) {
    const auto& c = GetParam();
    EXPECT_DOUBLE_EQ(StageViewport::nextWholeScale(c.current, c.upwards, c.base, c.max), c.expected);
}

// A scale within rounding error of a whole number counts as that number, so 2.9999999999 goes up
// to 4 and not to 3, which would look like a lost key press. Downwards, 2 lies below the fit of
// 2.37, so the fit is the result. Upwards from 28.2 the next whole is 29, above 28.44, so the
// scale stays put instead of moving to the fractional ceiling.
INSTANTIATE_TEST_SUITE_P(
    Table, NextWholeScale,
    ::testing::Values(NextWholeCase{"upFromWhole", 3.0, true, 1.0, 12.0, 4.0},
                      NextWholeCase{"upFromARoundingStepBelowWhole", 2.9999999999, true, 1.0, 12.0, 4.0},
                      NextWholeCase{"downFromARoundingStepAboveWhole", 3.0000000001, false, 1.0, 12.0, 2.0},
                      NextWholeCase{"downBelowTheFitGivesTheFit", 3.0, false, 2.37, 28.44, 2.37},
                      NextWholeCase{"upFromTheFit", 2.37, true, 2.37, 28.44, 3.0},
                      NextWholeCase{"upAtTheCeiling", 12.0, true, 1.0, 12.0, 12.0},
                      NextWholeCase{"upPastTheLastWholeBelowAFractionalCeiling", 28.2, true, 2.37, 28.44, 28.2},
                      NextWholeCase{"downAtTheFloor", 1.0, false, 1.0, 12.0, 1.0}),
    [](const auto& info) { return info.param.name; });

// ---- Region lock ----------------------------------------------------------------

struct RegionCase {
    const char* name;
    Rect region;
    Rect expectedVisible;
    double expectedScale;
};

class StageRegionLock : public ::testing::TestWithParam<RegionCase> {};

// Starts zoomed in, to show that the region replaces the current view and that the extra zoom is
// remembered unchanged.
TEST_P(StageRegionLock, ShowsTheRegionOrTheWholeCapture) {
    const auto& c = GetParam();
    StageHarness h;
    h.startLive(options(Setup::window, 1.0));
    h.controller().applyZoomAtPoint(2.0, std::nullopt, std::nullopt);
    const double extraBefore = h.controller().currentExtraZoom();
    // The zoom above sends its own report, which must not be counted with that of the region.
    h.scaleReports.clear();
    h.controller().applyRegionLock(c.region);
    const auto s = h.controller().snapshotCopy();
    expectRectNear(s.visibleSourceRect, c.expectedVisible);
    EXPECT_NEAR(s.effectiveScale, c.expectedScale, 1e-9);
    // The lock is set even when the region is unusable and the whole capture is shown instead.
    EXPECT_TRUE(s.isRegionLock);
    EXPECT_EQ(h.controller().currentExtraZoom(), extraBefore);
    ASSERT_EQ(h.scaleReports.size(), 1u);
    EXPECT_TRUE(h.scaleReports[0].second);
}

// The scale is the fit of what is shown: min(2000 / 100, 1600 / 80) = 20 for the inner region. The
// clipped one keeps x 100 to 150, so it is 50 x 100 and min(40, 16) = 16. Too narrow or outside
// gives the capture at its base of 4.
INSTANTIATE_TEST_SUITE_P(
    Table, StageRegionLock,
    ::testing::Values(RegionCase{"inside", {200, 200, 100, 80}, {200, 200, 100, 80}, 20.0},
                      RegionCase{"clippedToCapture", {50, 150, 100, 100}, {100, 150, 50, 100}, 16.0},
                      RegionCase{"narrowerThan20ShowsCapture", {200, 200, 19, 300}, {100, 100, 500, 400}, 4.0},
                      RegionCase{"outsideShowsCapture", {900, 900, 100, 100}, {100, 100, 500, 400}, 4.0}),
    [](const auto& info) { return info.param.name; });

// ---- Pan ------------------------------------------------------------------------

StageInputEvent keyDown(std::uint16_t key, std::uint64_t flags = 0) {
    // The flags carry modifiers such as shift, which lengthens the arrow step.
    StageInputEvent e;
    e.type = StageEventType::keyDown;
    e.keyCode = key;
    e.flags = flags;
    return e;
}

// The location is in screen points, not in source points.
StageInputEvent moveTo(Point q) {
    StageInputEvent e;
    e.type = StageEventType::mouseMoved;
    e.location = q;
    return e;
}

struct PanCase {
    const char* name;
    Setup setup;
    double zoom;
    ZoomPanMode mode;
    StageInputEvent event;
    // An arrow moves 48 screen points and with shift 140, divided by the scale: 48 / 4 = 12, 48 /
    // 2 = 24, 140 / 4 = 35. The edge pushes fit a linear ramp over 160 points at the sides: 12 *
    // (1 - 40 / 160) = 9. Cursor follow puts the view at the border when the pointer is 5 percent
    // from it, hence -500 from an origin of 500.
    Point expectedShift;  // of the visible origin, source points
};

class StagePan : public ::testing::TestWithParam<PanCase> {};

TEST_P(StagePan, MovesTheViewBy) {
    const auto& c = GetParam();
    StageHarness h;
    h.startLive(options(c.setup, c.zoom, c.mode));
    const auto before = h.controller().snapshotCopy().visibleSourceRect;
    // The event goes in through the input hook, the same way as real keys and moves, and the view
    // is read right after, so the pan has to take effect before this returns.
    h.hook.deliver(c.event);
    const auto after = h.controller().snapshotCopy().visibleSourceRect;
    EXPECT_NEAR(after.minX() - before.minX(), c.expectedShift.x, 1e-9);
    EXPECT_NEAR(after.minY() - before.minY(), c.expectedShift.y, 1e-9);
    // Panning moves the origin and leaves the size exactly as it was, so no tolerance is used.
    EXPECT_EQ(after.size, before.size);
    // After a real move the canvas has to hold the block that the new snapshot gives; comparing
    // whole blocks also catches a snapshot that changed without the canvas being told.
    if (c.expectedShift != Point{}) {
        EXPECT_EQ(h.controller().canvasView()->latestUniforms(),
                  StageTransform::buildUniforms(h.controller().snapshotCopy(), VisionFilterMode::normal));
    }
}

// Whole display zoomed 4x about the centre: vis (750, 600, 500, 400).
// Zoomed 2x: vis (500, 400, 1000, 800), scale 2.
INSTANTIATE_TEST_SUITE_P(
    Table, StagePan,
    ::testing::Values(
        PanCase{"arrowRightIs12AtScale4", Setup::whole, 4.0, ZoomPanMode::locked, keyDown(KeyCode::rightArrow), {12, 0}},
        PanCase{"arrowUpIs12AtScale4", Setup::whole, 4.0, ZoomPanMode::locked, keyDown(KeyCode::upArrow), {0, -12}},
        PanCase{"shiftArrowIs35AtScale4", Setup::whole, 4.0, ZoomPanMode::locked,
                keyDown(KeyCode::leftArrow, EventFlags::shift), {-35, 0}},
        PanCase{"arrowIs24AtScale2", Setup::whole, 2.0, ZoomPanMode::locked, keyDown(KeyCode::downArrow), {0, 24}},
        PanCase{"edgePushNearTheLeftEdgeIs9AtScale2", Setup::whole, 2.0, ZoomPanMode::edgePush,
                moveTo({40, 800}), {-9, 0}},
        PanCase{"edgePushAtFullDepthBottomRight", Setup::whole, 2.0, ZoomPanMode::edgePush, moveTo({1999.99, 1599.99}),
                {11.99925, 11.9990625}},
        PanCase{"edgePushInTheMiddleDoesNothing", Setup::whole, 2.0, ZoomPanMode::edgePush, moveTo({1000, 800}), {0, 0}},
        PanCase{"cursorFollowAtHalfCentres", Setup::whole, 2.0, ZoomPanMode::cursorFollow, moveTo({1000, 800}), {0, 0}},
        PanCase{"cursorFollowAt5PercentPinsLeftAndTop", Setup::whole, 2.0, ZoomPanMode::cursorFollow,
                moveTo({100, 80}), {-500, -400}},
        PanCase{"cursorFollowAt95PercentPinsRightAndBottom", Setup::whole, 2.0, ZoomPanMode::cursorFollow,
                moveTo({1900, 1520}), {500, 400}},
        PanCase{"lockedModeIgnoresThePointer", Setup::whole, 2.0, ZoomPanMode::locked, moveTo({10, 10}), {0, 0}},
        PanCase{"nothingToPanWhenTheCaptureIsShown", Setup::window, 1.0, ZoomPanMode::edgePush, moveTo({10, 10}),
                {0, 0}}),
    [](const auto& info) { return info.param.name; });

// At zoom 4 a pointer at (1, 1) starts the view at the capture's corner, so the left arrow has
// nowhere to go.
TEST(StagePanEdges, ArrowStuckAtTheBorderIsStillConsumed) {
    StageHarness h;
    h.setMouseGlobal({1, 1});
    h.startLive(options(Setup::whole, 4.0));
    // A precondition: with room to the left, the test would no longer be about a blocked key.
    ASSERT_EQ(h.controller().snapshotCopy().visibleSourceRect.origin, (Point{0, 0}));
    // The verdict does not depend on whether the view could move. Otherwise the same key would be
    // taken by the stage in the middle and let through at the border.
    EXPECT_EQ(h.hook.deliver(keyDown(KeyCode::leftArrow)), InputVerdict::consume);
    EXPECT_EQ(h.controller().snapshotCopy().visibleSourceRect.origin, (Point{0, 0}));
}

}  // namespace
}  // namespace vistrel::testing

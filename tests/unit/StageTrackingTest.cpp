/*
 * Checks how the stage controller pans a magnified window towards a tracked caret or focus, and
 * when it declines to. The fixture starts a live session, delivers one frame and keeps the
 * snapshot taken before any tracking; each test then calls followTarget and looks at where the
 * visible source rectangle ends up. Time is stepped by hand with mainQueue.advance, followed by
 * settle before the view is read.
 */
#include <gtest/gtest.h>

#include "StageHarness.hpp"
#include "stage/StageCanvasView.hpp"
#include "stage/StageTransform.hpp"

namespace vistrel::testing {
namespace {

// A 500 x 400 window at (100, 100) on a 2000 x 1600 screen, latched at twice
// its fitted scale (8x): the view shows 250 x 200 of it.
StageStartOptions latchedWindow() {
    StageStartOptions o;
    o.extraZoom = 2.0;
    TargetWindowInfo t;
    t.pid = 77;
    t.windowID = 5;
    t.globalBounds = Rect{100, 100, 500, 400};
    o.target = t;
    return o;
}

TrackingPrefs caretPrefs(bool reduceMotion) {
    TrackingPrefs p;
    // The 0.3 is the pointer's rest time in seconds: the held-view test expects no pan after 0.2 s
    // and a finished one after 0.35 s.
    p.switches = {true, true, 0.3};
    p.mode = TrackingMode::push;
    p.reduceMotion = reduceMotion;
    return p;
}

// A caret near the window's bottom-right corner: off the view wherever it starts.
const TrackedTarget kCaret{TrackedKind::caret, Rect{560, 460, 8, 16}};

// True only when the whole target lies within the view; touching edges count, a partly visible
// target does not.
bool shows(const StageTransformSnapshot& s, const Rect& target) {
    const Rect& v = s.visibleSourceRect;
    return target.minX() >= v.minX() && target.maxX() <= v.maxX() && target.minY() >= v.minY() &&
           target.maxY() <= v.maxY();
}

struct Tracking : ::testing::Test {
    void SetUp() override {
        // Set before the session starts, because a zoomed placement centres on the pointer: a 250
        // x 200 view around (300, 300) ends at (425, 400), clear of the caret at (560, 460).
        h.setMouseGlobal({300, 300});
        h.startLive(latchedWindow());
        ASSERT_TRUE(h.deliverFrame(500, 400));
        h.settle();
        before = h.controller().snapshotCopy();
        // A fatal failure in SetUp skips the test body, so no test can pass merely because the
        // caret was in view from the start.
        ASSERT_FALSE(shows(before, kCaret.globalRect));
    }
    void movePointer() {
        StageInputEvent moved;
        moved.type = StageEventType::mouseMoved;
        moved.location = {1000, 800};
        h.hook.deliver(moved);
        h.settle();
    }
    Rect visible() { return h.controller().snapshotCopy().visibleSourceRect; }

    StageHarness h;
    StageTransformSnapshot before;
};

TEST_F(Tracking, WithMotionReducedTheViewJumpsToTheCaretAndIsDrawn) {
    EXPECT_EQ(h.controller().followTarget(kCaret, caretPrefs(true)), TrackingArbiter::Verdict::showNow);
    // Nothing advances or settles the queue first: with motion reduced, the pan must be complete
    // when followTarget returns.
    const auto after = h.controller().snapshotCopy();
    EXPECT_TRUE(shows(after, kCaret.globalRect));
    EXPECT_EQ(after.visibleSourceRect.size, before.visibleSourceRect.size) << "tracking pans, it never zooms";
    EXPECT_EQ(after.effectiveScale, before.effectiveScale);
    EXPECT_NE(h.controller().canvasView()->latestUniforms().uvRect,
              StageTransform::buildUniforms(before, VisionFilterMode::normal).uvRect);
}

TEST_F(Tracking, TheViewGlidesThereWithinAHundredAndTwentyMilliseconds) {
    h.controller().followTarget(kCaret, caretPrefs(false));
    h.mainQueue.advance(0.05);
    h.settle();
    const Rect midway = visible();
    EXPECT_GT(midway.minX(), before.visibleSourceRect.minX());
    EXPECT_FALSE(shows(h.controller().snapshotCopy(), kCaret.globalRect)) << "not there yet at 50 ms";
    // 50 + 80 = 130 ms, just past the 120 ms the glide may take.
    h.mainQueue.advance(0.08);
    h.settle();
    EXPECT_TRUE(shows(h.controller().snapshotCopy(), kCaret.globalRect));
    const Rect arrived = visible();
    h.mainQueue.advance(1.0);
    h.settle();
    EXPECT_EQ(visible(), arrived) << "the move ended where it arrived";
}

TEST_F(Tracking, AMovingPointerKeepsTheViewUntilItRests) {
    movePointer();
    // Read after the move, so a pan caused by the pointer itself is not mistaken for tracking.
    const Rect held = visible();
    EXPECT_EQ(h.controller().followTarget(kCaret, caretPrefs(true)), TrackingArbiter::Verdict::heldUntilRest);
    h.mainQueue.advance(0.2);
    h.settle();
    EXPECT_EQ(visible(), held);
    h.mainQueue.advance(0.15);
    h.settle();
    EXPECT_TRUE(shows(h.controller().snapshotCopy(), kCaret.globalRect)) << "the pointer rested for 0.3 s";
}

TEST_F(Tracking, ThePointerStopsAGlideUnderWay) {
    h.controller().followTarget(kCaret, caretPrefs(false));
    h.mainQueue.advance(0.03);
    h.settle();
    movePointer();
    const Rect stopped = visible();
    // Outlasts both the glide and the 0.3 s rest, so a stopped glide must not resume by itself.
    h.mainQueue.advance(0.5);
    h.settle();
    EXPECT_EQ(visible(), stopped);
    EXPECT_FALSE(shows(h.controller().snapshotCopy(), kCaret.globalRect));
}

TEST_F(Tracking, ABoxZoomAndPlacesOutsideTheWindowAreNotFollowed) {
    EXPECT_EQ(h.controller().followTarget({TrackedKind::focus, Rect{700, 700, 40, 20}}, caretPrefs(true)),
              TrackingArbiter::Verdict::outsideCapture);
    EXPECT_EQ(visible(), before.visibleSourceRect);
    h.controller().applyRegionLock(Rect{120, 120, 100, 80});
    const Rect locked = visible();
    // The caret lies inside the window, which ends at (600, 500), so this refusal comes from the
    // lock and not from the capture bounds.
    EXPECT_EQ(h.controller().followTarget(kCaret, caretPrefs(true)), TrackingArbiter::Verdict::regionLock);
    EXPECT_EQ(visible(), locked);
}

}  // namespace
}  // namespace vistrel::testing

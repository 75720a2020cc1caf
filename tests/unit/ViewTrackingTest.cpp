/*
 * Tests the two halves of view tracking: where the magnified view should go to show a target, and
 * whether a target may move it at a given moment. The first table runs TrackingPan::originShowing
 * on a snapshot built by viewAt and compares the new origin. The second plays a script of timed
 * steps against one TrackingArbiter, which keeps the last pointer move and at most one waiting
 * target between steps. Times are plain numbers passed in by the script, so no test waits for a
 * real clock.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "stage/TrackingArbiter.hpp"
#include "stage/TrackingPan.hpp"

namespace vistrel::testing {
namespace {

// A 1600 x 1000 window at (200, 50) latched on a 1920 x 1080 screen.
const Rect kCapture{200, 50, 1600, 1000};
// Larger than the capture in both directions, so the view size comes from this rect while the
// limits of its travel come from kCapture.
const Rect kScreen{0, 0, 1920, 1080};

// Builds an active stage whose view starts at the given origin, in the same global coordinates as
// kCapture.
StageTransformSnapshot viewAt(double scale, Point origin) {
    StageTransformSnapshot s;
    s.active = true;
    s.captureRect = kCapture;
    s.screenGlobalRect = kScreen;
    // The visible source shrinks as the scale grows: at 4x, 1920 x 1080 becomes 480 x 270.
    s.visibleSourceRect = Rect{origin, Size{kScreen.width() / scale, kScreen.height() / scale}};
    s.destinationRect = kScreen;
    s.effectiveScale = scale;
    return s;
}

// ---- Where the view goes -----------------------------------------------------

struct PanCase {
    const char* name;
    TrackingMode mode;
    double scale;
    Point viewOrigin;
    // In global coordinates, like the capture and the view origin.
    Rect target;
    std::optional<Point> expected;  // the view's new origin; none when it stays
};

class TrackingPanTable : public ::testing::TestWithParam<PanCase> {};

TEST_P(TrackingPanTable, MovesTheViewAsTheModeSays) {
    const PanCase& c = GetParam();
    const StageTransformSnapshot before = viewAt(c.scale, c.viewOrigin);
    const auto origin = TrackingPan::originShowing(before, c.target, c.mode);
    // Asserted so that a mismatch ends the test before the dereferences below; the next line then
    // leaves when both are empty.
    ASSERT_EQ(origin.has_value(), c.expected.has_value());
    if (!origin) return;
    EXPECT_NEAR(origin->x, c.expected->x, 1e-9);
    EXPECT_NEAR(origin->y, c.expected->y, 1e-9);
    // Wherever it goes, the view stays whole inside the capture.
    EXPECT_GE(origin->x, kCapture.minX());
    EXPECT_GE(origin->y, kCapture.minY());
    // The far edges get a tiny allowance because origin plus size can round up past the capture's
    // edge.
    EXPECT_LE(origin->x + before.visibleSourceRect.width(), kCapture.maxX() + 1e-9);
    EXPECT_LE(origin->y + before.visibleSourceRect.height(), kCapture.maxY() + 1e-9);
}

using M = TrackingMode;
// Push moves the view just far enough to leave the margin, a tenth of the view, beside the target:
// for a target ending at 908, 908 + 48 - 480 = 476. Centred puts the target's centre mid-view: 905
// - 240 = 665. Proportional places the view along its free travel as the target's centre lies
// along the capture: at 1.5x, 1595 / 1600 of 320 is 319, so x is 519. Results are then held inside
// the capture, and a target is ignored when its centre lies outside, as 1805 does against the
// right edge at 1800.
INSTANTIATE_TEST_SUITE_P(
    Table, TrackingPanTable,
    ::testing::Values(
        // At 4x the view is 480 x 270 source points, its margin 48 x 27.
        PanCase{"pushInsideTheMarginStays", M::push, 4, {400, 300}, {700, 350, 8, 16}, std::nullopt},
        PanCase{"pushPastTheRightMargin", M::push, 4, {400, 300}, {900, 350, 8, 16}, Point{476, 300}},
        PanCase{"pushPastTheLeftMargin", M::push, 4, {400, 300}, {410, 400, 8, 16}, Point{362, 300}},
        PanCase{"pushPastTheBottomMargin", M::push, 4, {400, 300}, {600, 560, 8, 16}, Point{400, 333}},
        PanCase{"pushStopsAtTheCaptureCorner", M::push, 4, {400, 300}, {205, 60, 8, 16}, Point{200, 50}},
        // At 12x the view is 160 x 90, its margin 16 x 9.
        PanCase{"pushAt12", M::push, 12, {1000, 500}, {1200, 520, 8, 16}, Point{1064, 500}},
        PanCase{"pushAWideTargetShowsItsStart", M::push, 12, {1000, 500}, {1000, 500, 300, 20}, Point{984, 491}},
        // At 1.5x the view is 1280 x 720, its margin 128 x 72.
        PanCase{"pushAt1_5ClampsToTheCapture", M::push, 1.5, {200, 50}, {1700, 900, 8, 16}, Point{520, 268}},
        PanCase{"centredAt4", M::centred, 4, {400, 300}, {900, 600, 10, 10}, Point{665, 470}},
        PanCase{"centredAt12ClampsToTheCorner", M::centred, 12, {400, 300}, {1795, 1045, 4, 4}, Point{1640, 960}},
        PanCase{"centredAt1_5", M::centred, 1.5, {200, 50}, {995, 545, 10, 10}, Point{360, 190}},
        PanCase{"centredAlreadyThereStays", M::centred, 4, {665, 470}, {900, 600, 10, 10}, std::nullopt},
        PanCase{"proportionalMiddle", M::proportional, 4, {400, 300}, {995, 545, 10, 10}, Point{760, 415}},
        PanCase{"proportionalTopLeft", M::proportional, 12, {600, 400}, {200, 50, 0, 0}, Point{200, 50}},
        PanCase{"proportionalAt1_5", M::proportional, 1.5, {200, 50}, {1790, 1040, 10, 10}, Point{519, 328.6}},
        PanCase{"aTargetOutsideTheCaptureIsIgnored", M::centred, 4, {400, 300}, {100, 100, 10, 10}, std::nullopt},
        PanCase{"aTargetCentredJustOutsideIsIgnored", M::push, 4, {400, 300}, {1795, 600, 20, 10},
                std::nullopt}),
    [](const auto& info) { return info.param.name; });

// The same snapshot and mode would move the view if active were left true, so the missing result
// comes from that flag alone.
TEST(TrackingPan, AnInactiveStageHasNoViewToMove) {
    StageTransformSnapshot s = viewAt(4, {400, 300});
    s.active = false;
    EXPECT_FALSE(TrackingPan::originShowing(s, {900, 600, 10, 10}, TrackingMode::centred));
}

// ---- Who moves the view: the pointer or the keyboard -------------------------

struct Step {
    enum class Op { pointerMove, offer, takeDue } op;
    // The time handed to the arbiter; a script lists its steps in rising or equal order.
    double at;
    TrackedKind kind = TrackedKind::caret;
    Rect rect{400, 300, 8, 16};
    // offer: the verdict; takeDue: "none" or the rect's x of the target shown.
    std::string expect;
};

struct ArbiterCase {
    const char* name;
    // One set of switches and one stage view serve the whole script; a case where they change
    // midway needs its own test, as at the end.
    TrackingSwitches switches;
    TrackingStageView view;
    std::vector<Step> steps;
};

// In order: focus and menu items on, caret on, and the time the pointer must rest before a target
// may move the view.
const TrackingSwitches kBoth{true, true, 0.3};
// In order: a stage is active, no region lock, and the capture a target must lie in.
const TrackingStageView kStage{true, false, kCapture};

// Turns a verdict into the short word the scripts use, so a failed step prints readable text.
std::string nameOf(TrackingArbiter::Verdict v) {
    using V = TrackingArbiter::Verdict;
    switch (v) {
        case V::showNow: return "showNow";
        case V::heldUntilRest: return "held";
        case V::switchedOff: return "switchedOff";
        case V::noStage: return "noStage";
        case V::regionLock: return "regionLock";
        case V::outsideCapture: return "outside";
    }
    // Reached just for a value outside the cases above; no script expects "?", so such a verdict
    // fails its step.
    return "?";
}

class ArbiterTable : public ::testing::TestWithParam<ArbiterCase> {};

// One arbiter lives through all steps of a case, so each step sees the pointer moves and held
// target left by the earlier ones.
TEST_P(ArbiterTable, DecidesWhoMovesTheView) {
    const ArbiterCase& c = GetParam();
    TrackingArbiter arbiter;
    int index = 0;
    for (const Step& step : c.steps) {
        // Failures inside the loop share a source position, so the trace says which step and time
        // they belong to.
        SCOPED_TRACE("step " + std::to_string(index++) + " at " + std::to_string(step.at));
        switch (step.op) {
            case Step::Op::pointerMove: arbiter.pointerMoved(step.at); break;
            case Step::Op::offer:
                EXPECT_EQ(nameOf(arbiter.offer({step.kind, step.rect}, c.switches, c.view, step.at)), step.expect);
                break;
            case Step::Op::takeDue: {
                const auto due = arbiter.takeDue(c.switches, c.view, step.at);
                // The x of the shown rect identifies the target, so targets in one script that
                // must be told apart need different whole x values.
                EXPECT_EQ(due ? std::to_string(static_cast<int>(due->globalRect.minX())) : "none", step.expect);
                break;
            }
        }
    }
}

// The empty expectation is never compared, since a pointer move returns no verdict.
Step moveAt(double at) { return {Step::Op::pointerMove, at, TrackedKind::caret, {}, ""}; }
Step offerAt(double at, TrackedKind kind, Rect rect, std::string verdict) {
    return {Step::Op::offer, at, kind, rect, std::move(verdict)};
}
// Scripts a takeDue call; it is not the arbiter's own dueAt, which just reports when a held target
// falls due.
Step dueAt(double at, std::string shown) { return {Step::Op::takeDue, at, TrackedKind::caret, {}, std::move(shown)}; }

constexpr auto kCaret = TrackedKind::caret;
constexpr auto kFocus = TrackedKind::focus;
constexpr auto kMenu = TrackedKind::menuItem;

// The delay runs from the last pointer move, not from the offer: moved at 1.0 with a delay of 0.3,
// a caret offered at 1.1 is due at 1.3, and exactly 1.3 counts as rested. Taking it empties the
// slot, so 1.5 yields nothing. A newer offer replaces the held one even when its kind differs, but
// one refused as outside leaves it in place, which is why the last case still shows 400. Another
// pointer move discards the held target instead of delaying it.
INSTANTIATE_TEST_SUITE_P(
    Table, ArbiterTable,
    ::testing::Values(
        ArbiterCase{"aPointerThatNeverMovedLetsTheCaretShowAtOnce", kBoth, kStage,
                    {offerAt(1.0, kCaret, {400, 300, 8, 16}, "showNow")}},
        ArbiterCase{"aMovingPointerHoldsTheCaretUntilItRests", kBoth, kStage,
                    {moveAt(1.0),
                     offerAt(1.1, kCaret, {400, 300, 8, 16}, "held"),
                     dueAt(1.29, "none"),
                     dueAt(1.3, "400"),
                     dueAt(1.5, "none")}},
        ArbiterCase{"aPointerRestedPastTheDelayYields", kBoth, kStage,
                    {moveAt(1.0), offerAt(1.31, kFocus, {500, 300, 40, 20}, "showNow")}},
        ArbiterCase{"aPointerMoveDropsWhatWasHeld", kBoth, kStage,
                    {moveAt(1.0),
                     offerAt(1.1, kCaret, {400, 300, 8, 16}, "held"),
                     moveAt(1.2),
                     dueAt(2.0, "none")}},
        ArbiterCase{"aBurstShowsOnlyTheNewest", kBoth, kStage,
                    {moveAt(1.0),
                     offerAt(1.05, kCaret, {400, 300, 8, 16}, "held"),
                     offerAt(1.10, kCaret, {408, 300, 8, 16}, "held"),
                     offerAt(1.15, kFocus, {600, 400, 80, 20}, "held"),
                     dueAt(1.3, "600")}},
        ArbiterCase{"aBurstWhileRestingShowsEachAsItComes", kBoth, kStage,
                    {offerAt(1.0, kCaret, {400, 300, 8, 16}, "showNow"),
                     offerAt(1.01, kCaret, {408, 300, 8, 16}, "showNow"),
                     offerAt(1.02, kCaret, {416, 300, 8, 16}, "showNow")}},
        ArbiterCase{"aLongerDelayHoldsLonger", TrackingSwitches{true, true, 1.0}, kStage,
                    {moveAt(1.0),
                     offerAt(1.5, kCaret, {400, 300, 8, 16}, "held"),
                     dueAt(1.9, "none"),
                     dueAt(2.0, "400")}},
        ArbiterCase{"eachSwitchGovernsItsOwnKind", TrackingSwitches{false, true, 0.3}, kStage,
                    {offerAt(1.0, kFocus, {400, 300, 8, 16}, "switchedOff"),
                     offerAt(1.0, kMenu, {400, 300, 8, 16}, "switchedOff"),
                     offerAt(1.0, kCaret, {400, 300, 8, 16}, "showNow")}},
        ArbiterCase{"menuItemsFollowTheFocusSwitch", TrackingSwitches{true, false, 0.3}, kStage,
                    {offerAt(1.0, kCaret, {400, 300, 8, 16}, "switchedOff"),
                     offerAt(1.0, kMenu, {400, 300, 8, 16}, "showNow")}},
        ArbiterCase{"aBoxZoomIsNeverTracked", kBoth, TrackingStageView{true, true, kCapture},
                    {offerAt(1.0, kCaret, {400, 300, 8, 16}, "regionLock")}},
        ArbiterCase{"noStageNoTracking", kBoth, TrackingStageView{false, false, kCapture},
                    {offerAt(1.0, kCaret, {400, 300, 8, 16}, "noStage")}},
        ArbiterCase{"aTargetOutsideTheWindowIsIgnored", kBoth, kStage,
                    {moveAt(1.0),
                     offerAt(1.05, kCaret, {400, 300, 8, 16}, "held"),
                     offerAt(1.1, kFocus, {1900, 10, 8, 16}, "outside"),
                     dueAt(1.3, "400")}}),
    [](const auto& info) { return info.param.name; });

// Conditions are checked again when a held target is taken, not just when it was offered.
TEST(TrackingArbiter, AHeldTargetIsDroppedWhenTheBoxZoomStartsBeforeItsTurn) {
    TrackingArbiter arbiter;
    arbiter.pointerMoved(1.0);
    ASSERT_EQ(arbiter.offer({kCaret, {400, 300, 8, 16}}, kBoth, kStage, 1.1),
              TrackingArbiter::Verdict::heldUntilRest);
    // dueAt gives the moment a caller should come back: 1.0 + 0.3, although the offer came at 1.1.
    const auto due = arbiter.dueAt(kBoth);
    ASSERT_TRUE(due);
    EXPECT_DOUBLE_EQ(*due, 1.3);
    // The time is right but the view now has a region lock, so the target is refused and also
    // forgotten instead of waiting for the lock to end.
    EXPECT_FALSE(arbiter.takeDue(kBoth, TrackingStageView{true, true, kCapture}, 1.3));
    EXPECT_FALSE(arbiter.dueAt(kBoth)) << "nothing is held any more";
}

}  // namespace
}  // namespace vistrel::testing

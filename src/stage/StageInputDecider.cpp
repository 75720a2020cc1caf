/*
 * Turns one input event and the stage's state into a decision: what becomes of the event, and what
 * the caller is to publish, zoom, replay or draw. Nothing is carried out here; rules read the
 * stage as the event found it and write to a private copy, whose differences go back as a snapshot
 * change. Each event runs down a ladder of tests and the first rule that applies answers, so their
 * order is part of the behaviour. Keys go to Escape, Space or arrow panning; pointer events go
 * past whatever lies above the stage to zoom wheel, hand pan, move or click-through.
 */
#include "stage/StageInputDecider.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/KeyboardEvent.hpp"
#include "stage/StageTransform.hpp"
#include "stage/StageViewport.hpp"

namespace vistrel {

namespace {

constexpr double kArrowStep = 48.0;
constexpr double kShiftArrowStep = 140.0;
constexpr double kArrowPanSlack = 1.0;
constexpr double kHitSlop = 4.0;
// One wheel line gives 14 * 0.012 = 0.168 as zoom exponent, just over the 0.15 (kWholeStepReach)
// at which pixel scaling moves to the next whole scale. Lowering either factor can make one notch
// too small for a step.
constexpr double kWheelLinePoints = 14.0;
constexpr double kMinZoomDelta = 0.01;
constexpr double kZoomPerPoint = 0.012;
constexpr double kMaxZoomExponent = 0.35;
// Floor for the scale that hand pans and drag deltas are divided by, so a tiny or zero scale
// cannot blow them up: at scale 0.25 a movement of 10 becomes 20, not 40.
constexpr double kMinPanScale = 0.5;

using Zone = StageInputAnswer::Zone;

// True when at least one of the bits is set, so a mask of several modifiers asks for either of
// them, not for all together.
bool held(const StageInputEvent& e, std::uint64_t bits) { return (e.flags & bits) != 0; }

bool is(const StageInputEvent& e, StageEventType type) { return e.type == type; }

StageInputDecision passing() { return {}; }

// Swallows the incoming event. Callers add to the result, and a post set beside this verdict sends
// a changed copy in place of the original.
StageInputDecision consuming() {
    StageInputDecision d;
    d.answer.verdict = InputVerdict::consume;
    return d;
}

StageInputDecision exitingOnEscape() {
    auto d = consuming();
    d.escapeExit = true;
    return d;
}

Rect grown(const Rect& r, double by) { return {r.minX() - by, r.minY() - by, r.width() + 2 * by, r.height() + 2 * by}; }

bool isEmpty(const Rect& r) { return r.width() <= 0.0 || r.height() <= 0.0; }

// One event's decision in the making. `before` is the stage as the event
// found it and is what the rules read; `after` takes the event's changes, and
// pans and later steps of the same event build on it.
class OneDecision {
public:
    // Only after_ is a copy; the stage, the queries and the event are held by reference and must
    // outlive this object.
    OneDecision(const StageInputDecider::StageState& stage, const StageInputDecider::Queries& queries,
                const StageInputEvent& event)
        : stage_(stage), before_(stage.snapshot), after_(stage.snapshot), queries_(queries), e_(event) {}

    // Reports a change only when the event altered something that SnapshotChange carries, so the
    // caller can skip the write-back otherwise. A rule that begins to alter another field of
    // after_ needs that field in SnapshotChange too, or the alteration is lost.
    StageInputDecision decide() {
        StageInputDecision d = decideEvent();
        const auto change = StageInputDecision::SnapshotChange::of(after_);
        if (change != StageInputDecision::SnapshotChange::of(before_)) d.snapshotChange = change;
        return d;
    }

private:
    StageInputDecision decideEvent();
    StageInputDecision decideKey();
    StageInputDecision decideSpace(bool down);
    StageInputDecision decideArrowPan();
    StageInputDecision decidePointer();
    bool isOverSomethingAbove(Point loc) const;
    StageInputDecision decideZoomWheel(Point loc) const;
    StageInputDecision decideMove(Point src, bool inside);
    void reportClickZone(StageInputDecision& d) const;
    std::optional<StageInputDecision> decideHandPan();
    StageInputDecision decideClickThrough(Point src, bool inside);
    std::optional<std::int32_t> ownerAt(Point src) const;
    std::optional<StageUniforms> pan(double deltaSourceX, double deltaSourceY);

    const StageInputDecider::StageState& stage_;
    const StageTransformSnapshot& before_;
    StageTransformSnapshot after_;
    const StageInputDecider::Queries& queries_;
    const StageInputEvent& e_;
};

StageInputDecision OneDecision::decideEvent() {
    // Comes before the other tests because the hook must be enabled again even while the stage is
    // inactive or a box selection is open.
    if (is(e_, StageEventType::tapDisabledByTimeout) || is(e_, StageEventType::tapDisabledByUserInput)) {
        StageInputDecision d;
        d.reenableTap = true;
        return d;
    }
    // The copies posted by the stage and its replayed Space carry its marker. Deciding on them
    // again would swallow the replayed Space and replay it once more, without end.
    if (e_.isMarked()) return passing();
    if (queries_.isBoxSelectionActive && queries_.isBoxSelectionActive()) return passing();
    if (!before_.active) return passing();
    if (is(e_, StageEventType::keyDown) || is(e_, StageEventType::keyUp)) return decideKey();
    return decidePointer();
}

StageInputDecision OneDecision::decideKey() {
    const bool down = is(e_, StageEventType::keyDown);
    const std::uint16_t key = e_.keyCode;

    if (!held(e_, EventFlags::control | EventFlags::command)) {
        if (key == KeyCode::escape && down && before_.escapeExitsStage) return exitingOnEscape();
        // Space with Option or Shift is not the hand-pan key; it falls through to decideArrowPan,
        // which passes keys other than arrows.
        if (key == KeyCode::space && !held(e_, EventFlags::option | EventFlags::shift)) return decideSpace(down);
        if (!down) return passing();
        return decideArrowPan();
    }
    if (!down) return passing();
    if (key == KeyCode::escape && before_.escapeExitsStage) return exitingOnEscape();
    if (held(e_, EventFlags::option)) return decideArrowPan();
    return passing();
}

StageInputDecision OneDecision::decideSpace(bool down) {
    if (down) {
        // Repeats are swallowed but leave the flags alone: clearing spaceUsedForPan in the middle
        // of a pan would make the release type a Space.
        if (!e_.autorepeat) {
            after_.spaceHeld = true;
            after_.spaceUsedForPan = false;
        }
        return consuming();
    }
    after_.isSpacePanning = false;
    after_.spaceHeld = false;
    const bool usedForPan = std::exchange(after_.spaceUsedForPan, false);
    // A tap of Space still reaches the application, as a press and release
    // on key up; Space held for a drag does not.
    auto d = consuming();
    if (before_.targetPID >= 1 && !usedForPan) d.spaceReplayPID = before_.targetPID;
    return d;
}

StageInputDecision OneDecision::decideArrowPan() {
    if (StageViewport::coversCapture(before_, kArrowPanSlack)) return passing();
    // In locked mode plain arrows move the view; in the other modes they belong to the application
    // unless Option is held.
    if (before_.panMode != ZoomPanMode::locked && !held(e_, EventFlags::option)) return passing();
    double step = held(e_, EventFlags::shift) ? kShiftArrowStep : kArrowStep;
    // Keeps the step even on the screen: at scale 2 an arrow moves the view by 24 source points,
    // seen as 48. Below scale 1 the step stays undivided.
    if (before_.effectiveScale >= 1.0) step /= before_.effectiveScale;

    double dx = 0.0;
    double dy = 0.0;
    switch (e_.keyCode) {
        case KeyCode::leftArrow: dx = -step; break;
        case KeyCode::rightArrow: dx = step; break;
        case KeyCode::upArrow: dy = -step; break;
        case KeyCode::downArrow: dy = step; break;
        default: return passing();
    }
    // The arrow is consumed even when the view cannot move further; publish is then empty.
    auto d = consuming();
    d.publish = pan(dx, dy);
    return d;
}

StageInputDecision OneDecision::decidePointer() {
    const Point loc = e_.location;
    if (!before_.screenGlobalRect.contains(loc)) return passing();
    // A drag or pan under way skips this test, so it is not cut off when the pointer crosses the
    // pill or a companion window.
    if (!before_.isDraggingMouse && !before_.isSpacePanning && isOverSomethingAbove(loc)) return passing();

    if (is(e_, StageEventType::scrollWheel) &&
        held(e_, EventFlags::control | EventFlags::option | EventFlags::command)) {
        return decideZoomWheel(loc);
    }
    if (auto panned = decideHandPan()) return *panned;

    // Left unclamped so the owner lookup sees the true place; decideClickThrough maps again,
    // clamped, for the copy it posts.
    const Point src = StageTransform::mapScreenPointToSource(before_, loc, SourcePointClamp::none);
    const bool inside = grown(before_.destinationRect, kHitSlop).contains(loc);
    if (is(e_, StageEventType::mouseMoved)) return decideMove(src, inside);
    return decideClickThrough(src, inside);
}

// The pill and the companion's windows lie above the stage and take their own clicks.
bool OneDecision::isOverSomethingAbove(Point loc) const {
    // The emptiness test comes first because growing an empty rectangle would leave an 8 by 8 area
    // that catches clicks.
    if (!isEmpty(before_.pillGlobalRect) && grown(before_.pillGlobalRect, kHitSlop).contains(loc)) return true;
    if (!queries_.visibleAmbientGlobalRects) return false;
    const auto rects = queries_.visibleAmbientGlobalRects();
    return std::any_of(rects.begin(), rects.end(), [&](const Rect& r) { return r.contains(loc); });
}

StageInputDecision OneDecision::decideZoomWheel(Point loc) const {
    const double delta =
        e_.scrollIsContinuous ? e_.scrollPointDelta : static_cast<double>(e_.scrollDeltaLines) * kWheelLinePoints;
    auto d = consuming();
    // A negligible step is still consumed, so the application does not scroll while a zoom
    // modifier is held.
    if (std::abs(delta) <= kMinZoomDelta) return d;
    // The exponential makes equal steps up and down cancel out. One line gives exp(0.168), about
    // 1.18; three lines give 0.504, cut to 0.35, about 1.42.
    const double exponent = std::clamp(delta * kZoomPerPoint, -kMaxZoomExponent, kMaxZoomExponent);
    d.zoom = StageInputDecision::Zoom{std::exp(exponent), loc};
    return d;
}

StageInputDecision OneDecision::decideMove(Point src, bool inside) {
    const Point loc = e_.location;
    StageInputDecision d;  // the incoming move passes: the system cursor keeps moving
    // mousePan works on after_, so the uniforms built next show the moved view, while src still
    // comes from the view before the move.
    if (before_.panMode != ZoomPanMode::locked && StageViewport::mousePan(after_, loc)) {
        d.publish = StageTransform::buildUniforms(after_, stage_.filter, stage_.scaling);
    }
    if (stage_.showHalo || stage_.showRail) {
        const Rect& screen = before_.screenGlobalRect;
        // Flips y to count from the bottom of the view: on a screen of height 1000 with minY 200,
        // a pointer at y 300 gives 900.
        d.cursorOverlay = StageInputDecision::CursorOverlay{
            {loc.x - screen.minX(), screen.height() - (loc.y - screen.minY())}, stage_.showHalo, stage_.showRail};
    }
    if (inside && before_.targetPID > 0) {
        StageInputEvent moved = e_;
        moved.location = src;
        moved.sourceUserData = kStageSyntheticEventMarker;
        d.answer.post = StageInputAnswer::Post{moved, before_.targetPID};
        d.answer.zone = Zone::content;
        d.answer.clickPoint = src;
        return d;
    }
    reportClickZone(d);
    return d;
}

// A move always passes, so what a click at the pointer would reach is told
// apart here: exactly as the click-through would hand on a plain wheel step
// there, on the view as this move leaves it.
void OneDecision::reportClickZone(StageInputDecision& d) const {
    const Point loc = e_.location;
    const Point src = StageTransform::mapScreenPointToSource(after_, loc, SourcePointClamp::none);
    std::int32_t pid = after_.activeClickPID > 0 ? after_.activeClickPID : after_.targetPID;
    if (auto owner = ownerAt(src)) pid = *owner;
    const bool inside = grown(after_.destinationRect, kHitSlop).contains(loc);
    if ((inside || after_.isDraggingMouse) && pid > 0) {
        // With no receiver chosen for moves yet (a stage over the whole
        // display), a click here still goes to the window under it.
        d.answer.zone = Zone::content;
        // Clamped because the hit slop accepts points up to 4 outside the content, which would
        // otherwise map beyond the capture.
        d.answer.clickPoint = StageTransform::mapScreenPointToSource(after_, loc, SourcePointClamp::insideCapture);
    } else {
        d.answer.zone = Zone::blocked;
    }
}

std::optional<StageInputDecision> OneDecision::decideHandPan() {
    const bool panModifier = before_.spaceHeld || before_.isSpacePanning || held(e_, EventFlags::option);
    const bool begin =
        (is(e_, StageEventType::leftMouseDown) && panModifier) || is(e_, StageEventType::otherMouseDown);
    const bool move =
        (is(e_, StageEventType::leftMouseDragged) && panModifier) || is(e_, StageEventType::otherMouseDragged);
    // Needs no modifier, so letting go of Option first still ends the pan. Without a pan under way
    // the release goes on to click-through.
    const bool end =
        (is(e_, StageEventType::leftMouseUp) || is(e_, StageEventType::otherMouseUp)) && before_.isSpacePanning;
    if (!begin && !move && !end) return std::nullopt;

    auto d = consuming();
    if (end) {
        after_.isSpacePanning = false;
        return d;
    }
    // A drag that turns into a pan midway, as when Space goes down late, only records its starting
    // point here; measuring from an old lastPanScreenPt would make the view jump.
    if (begin || !after_.isSpacePanning) {
        after_.isSpacePanning = true;
        if (after_.spaceHeld) after_.spaceUsedForPan = true;
        after_.lastPanScreenPt = e_.location;
        return d;
    }
    // The content follows the hand: the view moves against the pointer.
    const double scale = std::max(after_.effectiveScale, kMinPanScale);
    // Moving the hand 30 to the right at scale 2 shifts the view 15 source points to the left.
    const double dx = -(e_.location.x - after_.lastPanScreenPt.x) / scale;
    const double dy = -(e_.location.y - after_.lastPanScreenPt.y) / scale;
    after_.lastPanScreenPt = e_.location;
    if (after_.spaceHeld) after_.spaceUsedForPan = true;
    d.publish = pan(dx, dy);
    return d;
}

StageInputDecision OneDecision::decideClickThrough(Point src, bool inside) {
    std::int32_t pid = before_.activeClickPID > 0 ? before_.activeClickPID : before_.targetPID;
    const bool leftDown = is(e_, StageEventType::leftMouseDown);
    if (leftDown || is(e_, StageEventType::rightMouseDown)) {
        // On a whole display every click goes to whoever owns the window
        // under it, and so do the drags, ups and scrolls that follow.
        pid = ownerAt(src).value_or(before_.targetPID);
        if (leftDown) after_.isDraggingMouse = true;
        after_.activeClickPID = pid;
        // Setting targetPID as well makes later moves and a replayed Space go to the process just
        // clicked.
        after_.targetPID = pid;
    }
    // Cleared in after_ only: the test below reads before_, so a release outside the content still
    // reaches the application that got the press.
    if (is(e_, StageEventType::leftMouseUp)) after_.isDraggingMouse = false;
    // A wheel step asks for the window under the pointer now and falls back to the receiver chosen
    // above; neither stored pid changes.
    if (is(e_, StageEventType::scrollWheel)) pid = ownerAt(src).value_or(pid);

    // Consumed even when nothing is posted, so a click on the letter-box does not reach the
    // desktop beneath.
    auto d = consuming();
    if ((inside || before_.isDraggingMouse) && pid > 0) {
        StageInputEvent copy = e_;
        copy.location = StageTransform::mapScreenPointToSource(before_, e_.location, SourcePointClamp::insideCapture);
        copy.sourceUserData = kStageSyntheticEventMarker;
        if (is(e_, StageEventType::leftMouseDragged) || is(e_, StageEventType::rightMouseDragged)) {
            // The application sees movement in its own units.
            const double scale = std::max(before_.effectiveScale, kMinPanScale);
            copy.mouseDeltaX = e_.mouseDeltaX / scale;
            copy.mouseDeltaY = e_.mouseDeltaY / scale;
        }
        d.answer.post = StageInputAnswer::Post{copy, pid};
    }
    return d;
}

// The owner of the window under a source point, where that decides the
// receiver: only on a stage over the whole display.
std::optional<std::int32_t> OneDecision::ownerAt(Point src) const {
    if (!before_.wholeDisplayCapture || !queries_.findPIDUnderGlobalPoint) return std::nullopt;
    return queries_.findPIDUnderGlobalPoint(src);
}

// Moves the view in after_ and builds uniforms from the result; none when panViewport reports no
// change, which leaves nothing to publish.
std::optional<StageUniforms> OneDecision::pan(double deltaSourceX, double deltaSourceY) {
    if (!StageViewport::panViewport(after_, deltaSourceX, deltaSourceY)) return std::nullopt;
    return StageTransform::buildUniforms(after_, stage_.filter, stage_.scaling);
}

}  // namespace

// Keeps nothing between events: what must last is returned as snapshotChange, and the caller has
// to write it back before the next event is decided.
StageInputDecision StageInputDecider::decide(const StageState& stage, const StageInputEvent& event) const {
    return OneDecision(stage, queries_, event).decide();
}

}  // namespace vistrel

// Following the keyboard: LiveStageController moves the view to the focused
// widget or the text caret, after the pointer has had its say.
#include <algorithm>
#include <cmath>

#include "stage/LiveStageController.hpp"
#include "stage/StageCanvasView.hpp"
#include "stage/StageTransform.hpp"
#include "stage/StageViewport.hpp"
#include "stage/TrackingPan.hpp"

namespace vistrel {

namespace {

// Long enough for the eye to see where the view went, short enough that
// typing never waits for it.
constexpr double kTrackingMoveSeconds = 0.12;
// At this pace a move of 0.12 s takes about eight steps after the first, since 8/60 s is the first
// step time past its end.
constexpr double kTrackingStepSeconds = 1.0 / 60.0;

// Fast at first, settling at the end.
double easeOut(double t) { return 1.0 - std::pow(1.0 - t, 3.0); }

}  // namespace

// Offers the target to the arbiter and acts on the verdict: showNow moves the view at once,
// heldUntilRest keeps the target for a later check, and any other verdict changes nothing here.
// The caller gets the verdict in every case.
TrackingArbiter::Verdict LiveStageController::followTarget(const TrackedTarget& target, const TrackingPrefs& prefs) {
    const double now = deps_.mainQueue->now();
    const auto verdict = trackingArbiter_.offer(target, prefs.switches, trackingView(), now);
    if (verdict == TrackingArbiter::Verdict::showNow) moveViewToShow(target, prefs);
    if (verdict != TrackingArbiter::Verdict::heldUntilRest) return verdict;
    heldTrackingPrefs_ = prefs;
    // One pending check serves all held targets: a later one replaces the preferences above but
    // starts no second timer.
    if (!heldTargetCheck_ || heldTargetCheck_->isCancelled()) {
        // A missing due time counts as now, and one already past gives a wait of zero rather than
        // a negative one.
        const double wait = std::max(0.0, trackingArbiter_.dueAt(prefs.switches).value_or(now) - now);
        heldTargetCheck_ = deps_.mainQueue->asyncAfter(wait, [this, alive = alive_] {
            if (!alive.expired()) checkHeldTarget();
        });
    }
    return verdict;
}

// Raising the generation makes the queued step of a running move return at its first test, which
// leaves the view where the last step put it.
void LiveStageController::notePointerMoved() {
    trackingArbiter_.pointerMoved(deps_.mainQueue->now());
    ++trackingMoveGeneration_;  // the pointer wins over a move under way
}

void LiveStageController::checkHeldTarget() {
    // Cleared first, because this work has now run: left set, it would make followTarget believe a
    // check is still pending and start none.
    heldTargetCheck_.reset();
    const double now = deps_.mainQueue->now();
    const TrackingPrefs prefs = heldTrackingPrefs_;
    if (auto target = trackingArbiter_.takeDue(prefs.switches, trackingView(), now)) {
        moveViewToShow(*target, prefs);
        return;
    }
    // The pointer moved again meanwhile and dropped it, or it is not yet due.
    if (auto due = trackingArbiter_.dueAt(prefs.switches)) {
        // Waits only for the time that remains. With no due time nothing is queued, and the next
        // held target starts a new check.
        heldTargetCheck_ = deps_.mainQueue->asyncAfter(std::max(0.0, *due - now), [this, alive = alive_] {
            if (!alive.expired()) checkHeldTarget();
        });
    }
}

TrackingStageView LiveStageController::trackingView() const {
    std::lock_guard lock(snapshotLock_);
    return {snapshot_.active, snapshot_.isRegionLock, snapshot_.captureRect};
}

// Starts a move from wherever the view is now, so a new target during a move continues from the
// current position without a jump.
void LiveStageController::moveViewToShow(const TrackedTarget& target, const TrackingPrefs& prefs) {
    TrackingMove move;
    {
        std::lock_guard lock(snapshotLock_);
        const auto origin = TrackingPan::originShowing(snapshot_, target.globalRect, prefs.mode);
        // No origin means no move is wanted; returning before the generation is raised lets a move
        // under way finish.
        if (!origin) return;
        // The new generation ends any earlier move, and the session number ties this one to the
        // current stage.
        move = {++trackingMoveGeneration_, stageSessionID_, snapshot_.visibleSourceRect.origin, *origin,
                deps_.mainQueue->now()};
    }
    if (prefs.reduceMotion) {
        // The generation was raised above, so a jump also stops an animation that was still
        // running.
        placeViewOrigin(move.to, move.sessionID);
        return;
    }
    stepTrackingMove(move);
}

void LiveStageController::stepTrackingMove(const TrackingMove& move) {
    if (move.generation != trackingMoveGeneration_) return;
    const double t = std::clamp((deps_.mainQueue->now() - move.startedAt) / kTrackingMoveSeconds, 0.0, 1.0);
    // Half of the time covers most of the way: t = 0.5 gives k = 1 - 0.125 = 0.875.
    const double k = easeOut(t);
    const Point at{move.from.x + (move.to.x - move.from.x) * k, move.from.y + (move.to.y - move.from.y) * k};
    // The last step uses the exact target instead of the interpolated point. The move also ends
    // when placeViewOrigin reports that its stage is gone.
    if (!placeViewOrigin(t >= 1.0 ? move.to : at, move.sessionID) || t >= 1.0) return;
    deps_.mainQueue->asyncAfter(kTrackingStepSeconds, [this, alive = alive_, move] {
        if (!alive.expired()) stepTrackingMove(move);
    });
}

// Returns false, changing nothing, when the session was replaced or is no longer active, so a late
// step cannot pan another stage.
bool LiveStageController::placeViewOrigin(Point origin, std::uint64_t sessionID) {
    StageUniforms uniforms;
    {
        std::lock_guard lock(snapshotLock_);
        if (stageSessionID_ != sessionID || !snapshot_.active) return false;
        const Point current = snapshot_.visibleSourceRect.origin;
        // panViewport takes a distance, so the wanted origin is turned into one: from x = 100 to x
        // = 130 is a pan of 30.
        StageViewport::panViewport(snapshot_, origin.x - current.x, origin.y - current.y);
        uniforms = buildUniformsLocked();
    }
    publish(uniforms);
    return true;
}

}  // namespace vistrel

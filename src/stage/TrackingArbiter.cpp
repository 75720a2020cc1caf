/*
 * Gates tracked targets on pointer rest, using the last move time and a single held slot. A target
 * that offer holds waits until takeDue, called at or after the time dueAt gives, passes it through
 * offer again. pointerMoved restarts the wait and empties the slot.
 */
#include "stage/TrackingArbiter.hpp"

#include <utility>

namespace vistrel {

bool TrackingArbiter::isFollowed(TrackedKind kind, const TrackingSwitches& switches) {
    return kind == TrackedKind::caret ? switches.caret : switches.focus;
}

void TrackingArbiter::pointerMoved(double now) {
    lastPointerMove_ = now;
    held_.reset();
}

TrackingArbiter::Verdict TrackingArbiter::offer(const TrackedTarget& target, const TrackingSwitches& switches,
                                                const TrackingStageView& view, double now) {
    // Refusals here leave an earlier held target in place.
    if (!isFollowed(target.kind, switches)) return Verdict::switchedOff;
    if (!view.active) return Verdict::noStage;
    if (view.regionLock) return Verdict::regionLock;
    if (!view.captureRect.contains(target.globalRect.center())) return Verdict::outsideCapture;
    // With a move at 10.0 and a delay of 0.3, an offer at 10.2 is held and one at 10.5 shows.
    if (now - lastPointerMove_ < switches.restDelaySeconds) {
        held_ = target;
        return Verdict::heldUntilRest;
    }
    // Otherwise an older target would surface after this newer one.
    held_.reset();
    return Verdict::showNow;
}

std::optional<double> TrackingArbiter::dueAt(const TrackingSwitches& switches) const {
    if (!held_) return std::nullopt;
    return lastPointerMove_ + switches.restDelaySeconds;
}

std::optional<TrackedTarget> TrackingArbiter::takeDue(const TrackingSwitches& switches, const TrackingStageView& view,
                                                      double now) {
    if (!held_ || now - lastPointerMove_ < switches.restDelaySeconds) return std::nullopt;
    // Emptied first, so a target refused below is dropped, not retried.
    const TrackedTarget target = *std::exchange(held_, std::nullopt);
    // The switches or the stage may have changed while it waited.
    if (offer(target, switches, view, now) != Verdict::showNow) return std::nullopt;
    return target;
}

}  // namespace vistrel

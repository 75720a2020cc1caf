#pragma once

#include <limits>
#include <optional>

#include "geometry/Rect.hpp"
#include "platform/TrackedTarget.hpp"

namespace vistrel {

// Which targets are followed, and how long the pointer must rest first.
struct TrackingSwitches {
    bool focus = false;  // focus moves and selected menu items
    bool caret = false;
    double restDelaySeconds = 0.3;
};

// What the stage is showing when a target arrives.
struct TrackingStageView {
    bool active = false;
    bool regionLock = false;
    Rect captureRect;  // global top-left
};

// Decides, between the pointer and the keyboard, who moves the view. While
// the pointer moves, the pointer wins: a target arriving then is held until
// the pointer has rested for the delay, and a pointer move drops what is
// held, since it is the newer wish. Of the targets held, the newest counts,
// so a burst of caret moves shows where the caret ended. Pure: the caller
// passes the time (seconds on one monotonic clock) and owns the thread.
class TrackingArbiter {
public:
    enum class Verdict {
        showNow,
        heldUntilRest,
        switchedOff,     // this kind is not followed
        noStage,
        regionLock,      // a box zoom shows exactly what the user drew
        outsideCapture,  // the stage never pans off its window
    };

    void pointerMoved(double now);
    Verdict offer(const TrackedTarget& target, const TrackingSwitches& switches, const TrackingStageView& view,
                  double now);
    // When the held target falls due; nothing while none is held.
    std::optional<double> dueAt(const TrackingSwitches& switches) const;
    // The held target once the pointer has rested for the delay, offered
    // again as things stand now; nothing before that or when none is held.
    std::optional<TrackedTarget> takeDue(const TrackingSwitches& switches, const TrackingStageView& view, double now);

private:
    static bool isFollowed(TrackedKind kind, const TrackingSwitches& switches);

    double lastPointerMove_ = -std::numeric_limits<double>::infinity();
    std::optional<TrackedTarget> held_;
};

}  // namespace vistrel

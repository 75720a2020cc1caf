#pragma once

#include <chrono>
#include <cstdint>

namespace vistrel {

// Keeps a stream of frames to about one per interval, while letting a single
// frame go up to a quarter interval ahead of its ideal time.
//
// Spacing frames strictly by the time the previous one actually went makes
// every delay permanent: a source repainting at exactly the interval then
// drifts behind by each late wake-up or slow frame in turn, until its frames
// wait nearly a whole interval. The schedule here follows the times frames
// were asked for (a source's repaints), not the times they were served, and
// the small tolerance absorbs the jitter of those.
//
// A source repainting at the very rate of the cap leaves no slack to win
// back a delay once the schedule has fallen behind its phase (a repaint
// split in two, a first frame not caused by a repaint): its frames would
// keep that delay for good. So the schedule gives back 1/64 of an interval
// per frame, which wins back a whole interval in about a second; the
// long-run rate is thereby capped at 64/63 of one per interval (61 frames
// a second for an interval of 1/60 s).
//
// Not thread-safe: owned by the one thread that paces its frames.
class FramePacer {
public:
    using Clock = std::chrono::steady_clock;

    // A zero interval never holds a frame back.
    explicit FramePacer(Clock::duration interval = Clock::duration::zero())
        : interval_(interval), tolerance_(interval / 4) {}

    // The earliest time the next frame may go; at or before now: at once.
    Clock::time_point earliestNext() const {
        return due_ == Clock::time_point::min() ? due_ : due_ - tolerance_;
    }
    // Records a frame that went, asked for at `requestedAt` (at or before
    // the time it went).
    void frameWent(Clock::time_point requestedAt) {
        const Clock::time_point ideal = due_ == Clock::time_point::min() ? due_ : due_ - interval_ / 64;
        due_ = (ideal > requestedAt ? ideal : requestedAt) + interval_;
    }
    Clock::duration interval() const { return interval_; }

    // For a drawing thread: waits until a present may go, then records it.
    // A present showing a new change of its source (`sourceChangeNs`, on
    // the steady clock; 0 when unknown) counts as asked for when the source
    // changed, so a slow draw does not push back the presents after it.
    void awaitPresent(std::int64_t sourceChangeNs);

private:
    Clock::duration interval_;
    Clock::duration tolerance_;
    // The ideal time of the next frame; min() before the first.
    Clock::time_point due_ = Clock::time_point::min();
    std::int64_t pacedChangeNs_ = 0;  // the source change of the last present
};

}  // namespace vistrel

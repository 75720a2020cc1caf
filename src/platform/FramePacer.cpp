/*
 * Blocks the drawing thread until the schedule permits a present, then records when that present
 * was asked for.
 */
#include "platform/FramePacer.hpp"

#include <algorithm>
#include <thread>

namespace vistrel {

void FramePacer::awaitPresent(std::int64_t sourceChangeNs) {
    if (interval_ <= Clock::duration::zero()) return;
    const Clock::time_point asked = Clock::now();
    const Clock::time_point earliest = earliestNext();
    if (earliest > asked) std::this_thread::sleep_until(earliest);
    const bool newChange = sourceChangeNs > 0 && sourceChangeNs != pacedChangeNs_;
    pacedChangeNs_ = sourceChangeNs;
    // A redraw of a change already paced counts from this call, not from the old change.
    frameWent(newChange ? std::min(asked, Clock::time_point(std::chrono::nanoseconds(sourceChangeNs))) : asked);
}

}  // namespace vistrel

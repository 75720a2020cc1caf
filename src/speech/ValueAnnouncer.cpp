/*
 * Turns drag events and read results into steps for the owner, with the time passed in so that no
 * clock or timer is needed here. dragStarted, dragMoved and dragEnded mark the value as unread,
 * and readIfDue then starts a read, asks for a wake or waits for the read that is out. valueRead
 * frees that slot, compares the answer with known_, and after the release marks the value unread
 * again until settlesWith ends the drag.
 */
#include "speech/ValueAnnouncer.hpp"

#include "speech/ValueWithUnit.hpp"

namespace vistrel {

ValueAnnouncer::Step ValueAnnouncer::dragStarted(double now) {
    phase_ = Phase::dragging;
    firstReadOfDrag_ = nextRead_;
    known_.reset();
    // A read still out belongs to the last drag; its answer will be dropped,
    // and this drag's first read waits for it, so the worker holds one only.
    lastReadStart_.reset();
    unread_ = true;
    return readIfDue(now);
}

ValueAnnouncer::Step ValueAnnouncer::dragMoved(double now) {
    if (phase_ != Phase::dragging) return {};
    unread_ = true;
    return readIfDue(now);
}

ValueAnnouncer::Step ValueAnnouncer::dragEnded(double now) {
    if (phase_ != Phase::dragging) return {};
    phase_ = Phase::released;
    firstReadAfterRelease_ = nextRead_;
    readsAfterRelease_ = 0;
    quietReadsAfterRelease_ = 0;
    unread_ = true;
    return readIfDue(now);
}

ValueAnnouncer::Step ValueAnnouncer::wake(double now) {
    if (phase_ == Phase::idle) return {};
    return readIfDue(now);
}

ValueAnnouncer::Step ValueAnnouncer::valueRead(std::uint64_t read, const std::optional<std::string>& value,
                                               double now) {
    if (readOut_ != read) return {};
    readOut_.reset();
    // A stale answer still frees the slot, so this drag's waiting read can start. With read 3 out
    // at the press, firstReadOfDrag_ is 4: answer 3 is dropped and read 4 starts.
    if (read < firstReadOfDrag_) return phase_ == Phase::idle ? Step{} : readIfDue(now);
    Step step;
    const bool foundValue = value && !value->empty();
    const bool foundNewValue = foundValue && !(known_ && ValueWithUnit::sameReading(*value, *known_));
    if (foundNewValue) {
        // The press's own read only learns where the value starts.
        if (known_ || read != firstReadOfDrag_) step.speak = *value;
        known_ = *value;
    }
    if (phase_ == Phase::released && read >= firstReadAfterRelease_) {
        if (settlesWith(foundValue, foundNewValue)) {
            phase_ = Phase::idle;
            return step;
        }
        unread_ = true;
    }
    Step next = readIfDue(now);
    step.startRead = next.startRead;
    step.wakeAt = next.wakeAt;
    return step;
}

bool ValueAnnouncer::settlesWith(bool foundValue, bool foundNewValue) {
    ++readsAfterRelease_;
    if (foundNewValue) {
        quietReadsAfterRelease_ = 0;
    } else if (foundValue) {
        ++quietReadsAfterRelease_;
    }
    // The second limit counts reads without a value too, so a control that gives no answer also
    // ends after six.
    return quietReadsAfterRelease_ >= quietReadsToSettle || readsAfterRelease_ >= mostReadsAfterRelease;
}

ValueAnnouncer::Step ValueAnnouncer::readIfDue(double now) {
    if (!unread_ || readOut_) return {};
    // A read started at 10.0 and a move at 10.1 give a wake at 10.25.
    if (lastReadStart_ && now < *lastReadStart_ + readInterval) {
        return Step{.startRead = std::nullopt, .wakeAt = *lastReadStart_ + readInterval, .speak = std::nullopt};
    }
    return startRead(now);
}

ValueAnnouncer::Step ValueAnnouncer::startRead(double now) {
    lastReadStart_ = now;
    unread_ = false;
    readOut_ = nextRead_++;
    return Step{.startRead = readOut_, .wakeAt = std::nullopt, .speak = std::nullopt};
}

}  // namespace vistrel

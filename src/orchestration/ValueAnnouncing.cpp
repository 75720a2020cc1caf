/*
 * Turns drag steps on the stage into spoken values by running the steps that ValueAnnouncer
 * returns. Each step may speak, set a timer or start a read; the timer and the read feed their
 * outcome back into the announcer, which can return a further step. Until attach() has run there
 * are no commands to ask for the setting, and it counts as off.
 */
#include "orchestration/ValueAnnouncing.hpp"

#include <utility>

#include "model/VistrelStore.hpp"
#include "orchestration/StageCommands.hpp"
#include "platform/MainQueue.hpp"
#include "speech/ControlValueReader.hpp"
#include "speech/VisionSpeechReader.hpp"
#include "stage/StageControl.hpp"

namespace vistrel {

ValueAnnouncing::ValueAnnouncing(ControlValueReader& reader, MainQueue& mainQueue)
    : reader_(reader), mainQueue_(mainQueue) {}

ValueAnnouncing::~ValueAnnouncing() {
    if (wake_) wake_->cancel();
    // The observer captures a bare this with no lifetime check, so it must be removed before this
    // object goes.
    if (commands_) commands_->stage().setDragObserver({});
}

void ValueAnnouncing::attach(StageCommands& commands) {
    commands_ = &commands;
    commands.stage().setDragObserver([this](const StageDrag& drag) { onDrag(drag); });
}

void ValueAnnouncing::onDrag(const StageDrag& drag) {
    // A drag already under way when the setting goes off still ends, so
    // that nothing is read or said after its release.
    const bool enabled = commands_ && commands_->store().announceValuesEnabled();
    const double now = mainQueue_.now();
    // Stored before the switch because carryOut() takes the point and process for a read from it.
    lastDrag_ = drag;
    switch (drag.phase) {
        case StageDrag::Phase::pressed:
            if (enabled) carryOut(announcer_.dragStarted(now));
            return;
        case StageDrag::Phase::moved:
            if (enabled) carryOut(announcer_.dragMoved(now));
            return;
        case StageDrag::Phase::released: carryOut(announcer_.dragEnded(now)); return;
    }
}

void ValueAnnouncing::carryOut(const ValueAnnouncer::Step& step) {
    if (step.speak) VisionSpeechReader::shared().speakText(*step.speak);
    if (step.wakeAt) {
        // One timer at most is pending: a new wake time replaces the old.
        if (wake_) wake_->cancel();
        // wakeAt is a point on the queue's clock, while asyncAfter takes a delay: a wake at 10.5
        // asked for at 10.2 waits 0.3 seconds.
        wake_ = mainQueue_.asyncAfter(*step.wakeAt - mainQueue_.now(), [this, alive = lifetime_.watch()] {
            if (!alive.expired()) carryOut(announcer_.wake(mainQueue_.now()));
        });
    }
    if (step.startRead) {
        // The number travels with the callback so that the announcer can tell which read a late
        // value answers.
        const std::uint64_t read = *step.startRead;
        reader_.readValueAt(lastDrag_.sourcePoint, lastDrag_.pid,
                            [this, read, alive = lifetime_.watch()](std::optional<std::string> value) {
                                if (!alive.expired()) onValueRead(read, std::move(value));
                            });
    }
}

void ValueAnnouncing::onValueRead(std::uint64_t read, std::optional<std::string> value) {
    carryOut(announcer_.valueRead(read, value, mainQueue_.now()));
}

}  // namespace vistrel

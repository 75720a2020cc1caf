#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/LifetimeToken.hpp"
#include "speech/ValueAnnouncer.hpp"
#include "stage/StageDrag.hpp"

namespace vistrel {

class ControlValueReader;
class MainQueue;
class ScheduledWork;
class StageCommands;

// Speaks a control's value while it is dragged on the stage, when the
// setting is on: the stage tells of each drag step, ValueAnnouncer decides,
// and this carries its steps out, with reads through the value reader, a
// timer on the main queue and the one speech output. Main thread only.
class ValueAnnouncing {
public:
    ValueAnnouncing(ControlValueReader& reader, MainQueue& mainQueue);
    ~ValueAnnouncing();
    ValueAnnouncing(const ValueAnnouncing&) = delete;
    ValueAnnouncing& operator=(const ValueAnnouncing&) = delete;

    // Listens to these commands' stage from now on; they must outlive this.
    // Called once, when the application's core exists.
    void attach(StageCommands& commands);

    // One drag step, as the stage tells it.
    void onDrag(const StageDrag& drag);

private:
    void carryOut(const ValueAnnouncer::Step& step);
    void onValueRead(std::uint64_t read, std::optional<std::string> value);

    ControlValueReader& reader_;
    MainQueue& mainQueue_;
    StageCommands* commands_ = nullptr;
    ValueAnnouncer announcer_;
    StageDrag lastDrag_;
    std::shared_ptr<ScheduledWork> wake_;
    const LifetimeToken lifetime_;
};

}  // namespace vistrel

#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vistrel {

// Decides what to say about a control's value while it is dragged on the
// stage. Pure: it is told when a drag starts, moves and ends and what each
// read found, with times from the main queue's clock, and answers with what
// to do, which its owner carries out.
//
// - The value is read at the press, so the starting value is known and not
//   spoken; then at most four times a second while the pointer moves, and
//   on after the release until the control has settled: the application
//   may still be catching up with the last moves (a busy program, a picture
//   not yet captured), so the final value can show a while after the button
//   came up. Settled means two reads after the release found the value and
//   nothing new; a read that found no value (a busy application that did
//   not answer) says nothing about it either way. A value that never rests
//   (a meter) stops being read after six.
// - Only one read is out at a time: a move while one is out is read when it
//   returns, so a slow recogniser is given the newest request only.
// - A value is spoken when it differs from the last one known, so nothing
//   is said while it does not change; speaking cuts off the previous value.
// - Once settled nothing more is read or spoken, and a read that returns for
//   an earlier drag is ignored.
//
// Main thread only.
class ValueAnnouncer {
public:
    static constexpr double readInterval = 0.25;
    static constexpr int quietReadsToSettle = 2;
    static constexpr int mostReadsAfterRelease = 6;

    // What the owner does now. Each field may be set together with the others.
    struct Step {
        // Start a read, and report its result with this number.
        std::optional<std::uint64_t> startRead;
        // Call wake() at this time (a timer; a later step's time replaces it).
        std::optional<double> wakeAt;
        // Say this, cutting off what is being said.
        std::optional<std::string> speak;
        friend bool operator==(const Step&, const Step&) = default;
    };

    Step dragStarted(double now);
    Step dragMoved(double now);
    Step dragEnded(double now);
    // The timer asked for by wakeAt fell due.
    Step wake(double now);
    // A read came back: the value it found, or none.
    Step valueRead(std::uint64_t read, const std::optional<std::string>& value, double now);

    bool isDragging() const { return phase_ == Phase::dragging; }

private:
    enum class Phase { idle, dragging, released };

    Step readIfDue(double now);
    Step startRead(double now);
    // A read started after the release came back, with a value or none,
    // new or the one known: whether the control has settled.
    bool settlesWith(bool foundValue, bool foundNewValue);

    Phase phase_ = Phase::idle;
    std::uint64_t nextRead_ = 1;
    // The first read of the current drag; results of older reads are stale.
    std::uint64_t firstReadOfDrag_ = 1;
    // The first read started after the release, and how those went.
    std::uint64_t firstReadAfterRelease_ = 1;
    int readsAfterRelease_ = 0;
    int quietReadsAfterRelease_ = 0;
    std::optional<std::uint64_t> readOut_;
    std::optional<double> lastReadStart_;
    // The pointer moved, or the button came up, since the last read started.
    bool unread_ = false;
    std::optional<std::string> known_;
};

}  // namespace vistrel

#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/StageInputAnswer.hpp"
#include "platform/StageInputEvent.hpp"

namespace vistrel {

// Whether a synthesised key event presses or releases its key.
enum class KeyDirection { down, up };

// The stage's interception of the desktop's input while a stage is up. The
// core decides every event and answers with what the backend carries out:
// pass or consume, a copy to post where, and for moves what a click at the
// pointer would reach. On X11 the "posted copy at a location" is realised by
// placing the real pointer at that location, so the event reaches the window
// below it there.
//
// Main thread only; the handler is called on the main thread, one event at a
// time. The copy an answer posts is the backend's to deliver once the handler
// has returned; the handler itself posts only events it makes (a key replay).
class StageInputHook {
public:
    using Handler = std::function<StageInputAnswer(const StageInputEvent& event)>;

    virtual ~StageInputHook() = default;

    // Starts delivering mouse buttons, drags, moves, wheel and keys to the
    // handler. False when the hook cannot be created (nothing is delivered).
    // Not called while installed.
    virtual bool install(Handler handler) = 0;
    // Stops delivering; the handler is released before this returns. Only
    // called while installed.
    virtual void remove() = 0;
    // Switches delivery back on after a tapDisabled notice. Nothing while not installed.
    virtual void reenable() = 0;

    // Posts the event (already marked and relocated; location in top-left
    // points) to the process at once. Dropped silently when the process is
    // gone. Copies of the event being answered travel in the answer instead.
    virtual void postToProcess(const StageInputEvent& event, std::int32_t pid) = 0;
    // A key event for the key code with no modifiers and no source, or nothing
    // when it cannot be made. The caller marks it before posting.
    virtual std::optional<StageInputEvent> makeKeyboardEvent(std::uint16_t keyCode,
                                                             KeyDirection direction) = 0;
};

}  // namespace vistrel

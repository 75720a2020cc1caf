#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/GlobalHotKeyService.hpp"  // InputVerdict
#include "platform/StageInputEvent.hpp"

namespace vistrel {

// Whether a synthesised key event presses or releases its key.
enum class KeyDirection { down, up };

// The stage's interception of the desktop's input while a stage is up. The
// core decides every event (pass or consume, and what to post where); the
// backend delivers the events and carries the answers out. On X11 the
// "posted copy at a location" is realised by placing the real pointer at
// that location, so the event reaches the window below it there.
//
// Main thread only; the handler is called on the main thread, one event at a time.
class StageInputHook {
public:
    using Handler = std::function<InputVerdict(const StageInputEvent& event)>;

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
    // points) to the process. Dropped silently when the process is gone.
    virtual void postToProcess(const StageInputEvent& event, std::int32_t pid) = 0;
    // A key event for the key code with no modifiers and no source, or nothing
    // when it cannot be made. The caller marks it before posting.
    virtual std::optional<StageInputEvent> makeKeyboardEvent(std::uint16_t keyCode,
                                                             KeyDirection direction) = 0;
};

}  // namespace vistrel

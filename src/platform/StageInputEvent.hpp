#pragma once

#include <cstdint>

#include "geometry/Point.hpp"

namespace vistrel {

// The event types the stage's input hook delivers, numbered as the core's
// event vocabulary numbers them, plus the two notices that the hook was
// switched off (which travel through the same callback).
enum class StageEventType : std::uint32_t {
    leftMouseDown = 1,
    leftMouseUp = 2,
    rightMouseDown = 3,
    rightMouseUp = 4,
    mouseMoved = 5,
    leftMouseDragged = 6,
    rightMouseDragged = 7,
    keyDown = 10,
    keyUp = 11,
    scrollWheel = 22,
    otherMouseDown = 25,
    otherMouseUp = 26,
    otherMouseDragged = 27,
    tapDisabledByTimeout = 0xFFFFFFFE,
    tapDisabledByUserInput = 0xFFFFFFFF,
};

// The value Vistrel writes into sourceUserData of every event it synthesises
// or re-posts, so that its own hook lets them pass untouched.
inline constexpr std::int64_t kStageSyntheticEventMarker = 0x76537467;  // "vStg"

// One input event as the stage's hook sees it. Fields that do not apply to the
// type are zero.
struct StageInputEvent {
    StageEventType type = StageEventType::mouseMoved;
    Point location;               // top-left points
    std::uint64_t flags = 0;      // EventFlags bits held
    std::uint16_t keyCode = 0;    // key events
    bool autorepeat = false;      // key events
    // Pointer movement since the previous event. Copies posted by the stage
    // carry it in source points, so it may be fractional.
    double mouseDeltaX = 0.0;
    double mouseDeltaY = 0.0;
    std::int64_t scrollDeltaLines = 0;  // axis 1 (vertical), whole lines
    bool scrollIsContinuous = false;    // a touchpad or smooth wheel
    double scrollPointDelta = 0.0;      // axis 1 in points, for continuous scrolls
    std::int64_t sourceUserData = 0;    // kStageSyntheticEventMarker on Vistrel's own events

    bool isMarked() const { return sourceUserData == kStageSyntheticEventMarker; }

    friend bool operator==(const StageInputEvent&, const StageInputEvent&) = default;
};

}  // namespace vistrel

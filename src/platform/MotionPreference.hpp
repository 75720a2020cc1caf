#pragma once

namespace vistrel {

// Whether the desktop asks applications to keep still: its "animations off"
// or "reduce motion" switch. A view that would glide jumps instead.
//
// Main thread only. Each call asks the desktop again (one short round trip),
// so a switch flipped while Vistrel runs counts from the next call. A desktop
// that publishes no such switch asks for nothing: the answer is false.
class MotionPreference {
public:
    virtual ~MotionPreference() = default;
    virtual bool prefersReducedMotion() = 0;
};

}  // namespace vistrel

#pragma once

#include <string>

namespace vistrel::testing {

// The X server's own relative pointing device ("Xvfb mouse"), driven with
// XTest device events: its motion is relative and accelerated like a real
// mouse's, so pointer barriers hold it, where XTest's own absolute pointer
// would jump through them.
class RelativeMouse {
public:
    explicit RelativeMouse(const std::string& display);
    ~RelativeMouse();
    RelativeMouse(const RelativeMouse&) = delete;
    RelativeMouse& operator=(const RelativeMouse&) = delete;

    bool isOpen() const { return device_ != nullptr; }
    // Moves by (dx, dy) device units; each call is one motion event.
    void move(int dx, int dy);
    // Moves by (dx, dy) in steps of at most `step` units per event.
    void moveInSteps(int dx, int dy, int step);
    void press(int button);
    void release(int button);
    void click(int button);
    // One wheel step (buttons 4 to 7). The server's mouse has three buttons,
    // so the step comes from XTest's own pointer, at the same pointer position.
    void wheel(int button);
    // Waits until the server has handled everything sent so far.
    void sync();

private:
    void* display_ = nullptr;  // Display*
    void* device_ = nullptr;   // XDevice*
};

}  // namespace vistrel::testing

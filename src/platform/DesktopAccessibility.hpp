#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "geometry/Point.hpp"
#include "geometry/Rect.hpp"
#include "geometry/Size.hpp"
#include "platform/WindowElement.hpp"

namespace vistrel {

// Control of other applications' windows, and the two permission questions.
// Main thread only. Every read that fails is absent; every write reports
// whether it was accepted. Geometry is top-left points; a window's position and
// size are those of its outer frame, decorations included, so they compare
// with the window list's bounds.
class DesktopAccessibility {
public:
    // Whether any part of a frame write was accepted; false when the window
    // is gone.
    using FrameCompletion = std::function<void(bool accepted)>;

    virtual ~DesktopAccessibility() = default;

    // Whether Vistrel may control other windows and post input.
    virtual bool isProcessTrusted() const = 0;
    // The same question, letting the platform prompt the user where it can.
    virtual bool requestTrust() = 0;
    // Whether the screen may be captured.
    virtual bool preflightScreenCapture() const = 0;
    virtual bool requestScreenCapture() = 0;
    // What the display lacks for each of the two, by the names its users
    // look for ("XTEST"); empty when nothing is missing.
    virtual std::vector<std::string> missingForInput() const { return {}; }
    virtual std::vector<std::string> missingForCapture() const { return {}; }

    // The application's top-level windows (empty on failure), and its focused one.
    virtual std::vector<WindowElement> windowsOfApplication(std::int32_t pid) const = 0;
    virtual std::optional<WindowElement> focusedWindowOfApplication(std::int32_t pid) const = 0;

    virtual std::optional<Point> position(WindowElement window) const = 0;
    virtual std::optional<Size> size(WindowElement window) const = 0;
    // Puts the window's outer frame at the rectangle: its position, its size,
    // then its position again (an application may move itself while it takes
    // a new size). Returns at once; a window can take a second or two to
    // settle, and the main thread must not wait for it. Writes are carried
    // out in the order they were asked for, and the completion runs later on
    // the main thread.
    virtual void setFrame(WindowElement window, Rect globalFrame, FrameCompletion completion) = 0;
    // Absent when the question cannot be answered.
    virtual std::optional<bool> isSizeSettable(WindowElement window) const = 0;
    virtual bool raise(WindowElement window) = 0;
};

}  // namespace vistrel

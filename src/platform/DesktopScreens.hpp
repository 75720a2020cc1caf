#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "geometry/Point.hpp"
#include "platform/ScreenInfo.hpp"

namespace vistrel {

// The screens and the pointer. All calls are made on the main thread and are
// cheap enough to make per event; none of them fails: an unplugged or headless
// desktop simply reports no screens.
class DesktopScreens {
public:
    virtual ~DesktopScreens() = default;

    // Ordered with the primary screen (the one holding the coordinate origin) first.
    virtual std::vector<ScreenInfo> screens() const = 0;
    // The screen with the keyboard focus; absent when there is no screen.
    virtual std::optional<ScreenInfo> mainScreen() const = 0;
    // The pointer in bottom-left coordinates.
    virtual Point mouseLocation() const = 0;
    // The identifier of the main display.
    virtual std::uint32_t mainDisplayID() const = 0;
};

}  // namespace vistrel

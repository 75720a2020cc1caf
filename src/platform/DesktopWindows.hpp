#pragma once

#include <vector>

#include "platform/WindowListEntry.hpp"

namespace vistrel {

// The window list. Called on the main thread.
class DesktopWindows {
public:
    virtual ~DesktopWindows() = default;

    // On-screen windows, front to back, without desktop elements. Empty when
    // the list cannot be read.
    virtual std::vector<WindowListEntry> onScreenWindows() const = 0;
};

}  // namespace vistrel

#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "geometry/Rect.hpp"
#include "platform/WindowElement.hpp"

namespace vistrel {

// The window a zoom is about: what the window list said of it, and its
// accessibility handle when Vistrel may control it.
struct TargetWindowInfo {
    std::uint32_t windowID = 0;
    std::int32_t pid = 0;
    std::string ownerName;
    std::string title;
    Rect globalBounds;
    int layer = 0;
    std::optional<WindowElement> axWindow;
    bool isResizable = false;  // only with an axWindow whose size may be set

    friend bool operator==(const TargetWindowInfo&, const TargetWindowInfo&) = default;
};

}  // namespace vistrel

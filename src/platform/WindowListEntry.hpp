#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "geometry/Rect.hpp"

namespace vistrel {

// One on-screen window as the window list reports it. Every field may be
// missing: a window can vanish or withhold a property between two reads,
// and callers skip what they cannot use.
struct WindowListEntry {
    std::optional<std::int32_t> ownerPID;
    std::optional<std::uint32_t> windowNumber;
    std::optional<int> layer;
    std::optional<Rect> bounds;  // top-left
    std::optional<std::string> ownerName;
    std::optional<std::string> windowName;
    std::optional<double> alpha;

    friend bool operator==(const WindowListEntry&, const WindowListEntry&) = default;
};

}  // namespace vistrel

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "geometry/Rect.hpp"

namespace vistrel {

// What the capture service can see at one moment: the displays it can
// capture and the applications whose windows it could leave out.
struct ShareableContent {
    struct Display {
        std::uint32_t displayID = 0;  // on X11 the RandR output id
        Rect frame;                   // top-left points
        friend bool operator==(const Display&, const Display&) = default;
    };
    struct Application {
        std::int32_t pid = 0;
        std::optional<std::string> applicationID;  // the bundle identifier, when known
        friend bool operator==(const Application&, const Application&) = default;
    };

    std::vector<Display> displays;
    std::vector<Application> applications;

    friend bool operator==(const ShareableContent&, const ShareableContent&) = default;
};

}  // namespace vistrel

#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vistrel {

// An application as the desktop knows it.
struct RunningApplication {
    std::int32_t pid = 0;
    // The application identifier (on X11: the WM_CLASS instance or desktop file name).
    std::optional<std::string> appIdentifier;
    std::string name;

    friend bool operator==(const RunningApplication&, const RunningApplication&) = default;
};

}  // namespace vistrel

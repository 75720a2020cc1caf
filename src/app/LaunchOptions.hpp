#pragma once

#include <string>
#include <vector>

namespace vistrel {

// The command-line switches, each matched as a whole argument anywhere in
// the argument list; everything else on the line is left to the toolkit.
struct LaunchOptions {
    static constexpr const char* openWindowSwitch = "--open-window";
    static constexpr const char* backgroundSwitch = "--background";

    // Show the controls window at the end of this launch. When Vistrel
    // already runs, any launch without `background` shows it there.
    bool openWindow = false;
    // Keep quiet when Vistrel already runs (a session's autostart).
    bool background = false;

    static LaunchOptions fromArguments(const std::vector<std::string>& arguments);
};

}  // namespace vistrel

#pragma once

#include <string>
#include <vector>

namespace vistrel {

// The command-line switches, each matched as a whole argument anywhere in
// the argument list; everything else on the line is left to the toolkit.
struct LaunchOptions {
    static constexpr const char* openWindowSwitch = "--open-window";
    static constexpr const char* backgroundSwitch = "--background";

    // Show the controls window: at the end of this launch, or, when Vistrel
    // already runs, in the running instance.
    bool openWindow = false;
    // Stay in the background when asked to reopen.
    bool background = false;

    static LaunchOptions fromArguments(const std::vector<std::string>& arguments);
};

}  // namespace vistrel

#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vistrel {

// The command line of `vistrel`: its own switches, each matched as a whole
// argument anywhere in the list, and the toolkit's options, which are left
// for the toolkit. Anything else is refused before a display is opened, so a
// mistyped switch is never silently ignored.
struct LaunchOptions {
    static constexpr const char* openWindowSwitch = "--open-window";
    static constexpr const char* backgroundSwitch = "--background";

    enum class Request { launch, help, version };

    // What this run is for; help and version print and end at once.
    Request request = Request::launch;
    // Show the controls window at the end of this launch. When Vistrel
    // already runs, any launch without `background` shows it there.
    bool openWindow = false;
    // Keep quiet when Vistrel already runs (a session's autostart).
    bool background = false;
    // The first argument neither Vistrel nor the toolkit knows; nothing
    // runs when it is set.
    std::optional<std::string> unknownArgument;

    static LaunchOptions fromArguments(const std::vector<std::string>& arguments);

    // What --help prints.
    static std::string usageText();
    // What --version prints, without the newline.
    static std::string versionText();
    // The one line a refused command line gets, without the newline.
    static std::string unknownArgumentText(const std::string& argument);
};

}  // namespace vistrel

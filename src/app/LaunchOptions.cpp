/*
 * Sorts the command line in one pass into Vistrel's switches, the toolkit's options and the first
 * argument nobody knows, and builds the texts main prints for help, version and a refusal. Nothing
 * here prints or exits: main acts on the result, testing unknownArgument before request, so
 * "--help --bogus" is refused rather than answered.
 */
#include "app/LaunchOptions.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "services/StageProductMeta.hpp"

namespace vistrel {

namespace {

// The toolkit's own options (Qt's QGuiApplication and QApplication), which a
// desktop or a session manager may pass. Those in the first list take the
// next argument as their value.
constexpr std::array<std::string_view, 13> kToolkitOptionsWithValue{
    "-platform", "-platformpluginpath", "-platformtheme", "-plugin", "-display", "-style", "-stylesheet",
    "-session", "-name", "-title", "-qwindowgeometry", "-qwindowicon", "-qwindowtitle"};
constexpr std::array<std::string_view, 5> kToolkitFlags{"-reverse", "-sync", "-nograb", "-dograb", "-widgetcount"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view argument) {
    return std::find(list.begin(), list.end(), argument) != list.end();
}

}  // namespace

// Expects the list without the program name; an empty list gives a plain launch with both switches
// off.
LaunchOptions LaunchOptions::fromArguments(const std::vector<std::string>& arguments) {
    LaunchOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == openWindowSwitch) {
            options.openWindow = true;
        } else if (argument == backgroundSwitch) {
            options.background = true;
        } else if (argument == "--help" || argument == "-h") {
            // The first of help and version wins: "--version --help" stays a version request.
            if (options.request == Request::launch) options.request = Request::help;
        } else if (argument == "--version") {
            if (options.request == Request::launch) options.request = Request::version;
        } else if (listed(kToolkitOptionsWithValue, argument) && i + 1 < arguments.size()) {
            // Steps over the option's value so that it isn't read as a switch: "-title --help"
            // asks for no help. With no argument left to take, as in a closing "-style", this
            // branch is passed over and the option itself ends up as unknown.
            ++i;
        } else if (!listed(kToolkitFlags, argument) && !options.unknownArgument) {
            // Keeps the first unknown argument only; the scan goes on, but later ones don't
            // replace it.
            options.unknownArgument = argument;
        }
    }
    return options;
}

std::string LaunchOptions::usageText() {
    return "usage: vistrel [--open-window] [--background]\n"
           "       vistrel --help | --version\n"
           "\n"
           "The screen magnifier in the system tray. F3 latches the window under the pointer\n"
           "onto the whole screen; vistrelctl drives the running copy from scripts.\n"
           "\n"
           "  --open-window  show the controls window (in the running copy, if there is one)\n"
           "  --background   start quietly; do nothing when Vistrel already runs\n"
           "  -h, --help     show this help and exit\n"
           "  --version      show the version and exit\n"
           "\n"
           "See vistrel(1) for the hot keys, the environment and the files.\n";
}

std::string LaunchOptions::versionText() {
    return std::string(StageProductMeta::productName) + " " + std::string(StageProductMeta::version);
}

std::string LaunchOptions::unknownArgumentText(const std::string& argument) {
    // The empty test must come first, since front() on an empty string is undefined. An empty
    // argument is reported as unexpected, not as an option.
    const bool looksLikeOption = !argument.empty() && argument.front() == '-';
    return std::string("vistrel: ") + (looksLikeOption ? "unknown option '" : "unexpected argument '") + argument +
           "' (see vistrel --help)";
}

}  // namespace vistrel

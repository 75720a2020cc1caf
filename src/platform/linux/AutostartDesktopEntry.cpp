#include "platform/linux/AutostartDesktopEntry.hpp"

#include <algorithm>

namespace vistrel {

namespace {

// Characters that oblige an Exec argument to be quoted.
constexpr std::string_view kReservedInExec = " \t\"'\\><~|&;$*?#()`";
// Characters that must be escaped with a backslash inside the quotes.
constexpr std::string_view kEscapedInQuotes = "\"`$\\";

bool hasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

std::string quotedArgument(std::string_view argument) {
    if (argument.find_first_of(kReservedInExec) == std::string_view::npos) return std::string(argument);
    std::string quoted = "\"";
    for (char c : argument) {
        if (kEscapedInQuotes.find(c) != std::string_view::npos) quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// Each of the characters doubled, which is how a desktop entry escapes them:
// a string value's backslash, and in an Exec line also the percent sign,
// which would otherwise start a field code.
std::string withDoubled(std::string_view text, std::string_view characters) {
    std::string escaped;
    for (char c : text) {
        if (characters.find(c) != std::string_view::npos) escaped += c;
        escaped += c;
    }
    return escaped;
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::optional<std::string> AutostartDesktopEntry::execValue(std::string_view executable) {
    if (executable.empty() || hasControlCharacter(executable)) return std::nullopt;
    return withDoubled(quotedArgument(executable) + " " + std::string(launchSwitch), "\\%");
}

std::optional<std::string> AutostartDesktopEntry::textFor(std::string_view executable) {
    const std::optional<std::string> exec = execValue(executable);
    if (!exec) return std::nullopt;
    // TryExec makes the session skip the entry once the program is gone
    // (the package removed), instead of failing to start it at every login.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Vistrel\n"
           "GenericName=Screen Magnifier\n"
           "Comment=Start the screen magnifier with the session, in the tray\n"
           "TryExec=" + withDoubled(executable, "\\") + "\n"
           "Exec=" + *exec + "\n"
           "Icon=vistrel\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool AutostartDesktopEntry::launchesAtLogin(std::string_view text) {
    bool inMainGroup = false;
    bool sawMainGroup = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            inMainGroup = line == "[Desktop Entry]";
            sawMainGroup = sawMainGroup || inMainGroup;
            continue;
        }
        if (!inMainGroup) continue;
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = trimmed(line.substr(0, equals));
        const std::string_view value = trimmed(line.substr(equals + 1));
        if (key == "Hidden" && value == "true") return false;
        if (key == "X-GNOME-Autostart-enabled" && value == "false") return false;
    }
    return sawMainGroup;
}

}  // namespace vistrel

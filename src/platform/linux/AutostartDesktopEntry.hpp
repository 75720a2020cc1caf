#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vistrel {

// The text of the desktop entry that starts Vistrel with the session, and
// how a desktop reads such an entry back. Pure text: no files.
struct AutostartDesktopEntry {
    // The switch the session start passes, so that a Vistrel already running
    // is left alone instead of showing its controls window.
    static constexpr std::string_view launchSwitch = "--background";

    // The entry for the program at `executable` (an absolute path). Absent
    // when the path holds a control character, which an Exec line cannot carry.
    static std::optional<std::string> textFor(std::string_view executable);

    // The Exec value: the program quoted and escaped by the desktop entry
    // rules where it needs it (a space, a quote, a dollar...), then the switch.
    static std::optional<std::string> execValue(std::string_view executable);

    // Whether a desktop would start this entry at login: it has a
    // [Desktop Entry] group, and that group neither hides the entry
    // (Hidden=true) nor switches it off (X-GNOME-Autostart-enabled=false,
    // which GNOME's and Xfce's session settings write).
    static bool launchesAtLogin(std::string_view text);
};

}  // namespace vistrel

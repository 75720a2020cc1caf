#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vistrel {

class ProcessLauncher;
class RunningApplicationLookup;
class TextFiles;

// Rewrites an old automation-tool configuration ("space-latch.lua" under
// ~/.hammerspoon, loaded from init.lua) that grabs F3 and so keeps Vistrel's
// own hotkey from ever firing. Files change only when they still hold the
// exact legacy text, so every later launch, and every other user, finds
// nothing to do. Failures are swallowed: the repair never stops a launch.
class LegacyHotkeyRepair {
public:
    // What the repair works on. Missing parts skip what needs them: no home
    // directory (or no file access) means no repair, no launcher or lookup
    // means no reload request.
    struct Environment {
        std::optional<std::filesystem::path> homeDirectory;
        TextFiles* files = nullptr;
        const RunningApplicationLookup* applications = nullptr;
        ProcessLauncher* launcher = nullptr;
    };

    struct Outcome {
        bool scriptRepaired = false;
        bool loaderRepaired = false;
        bool reloadRequested = false;
        friend bool operator==(const Outcome&, const Outcome&) = default;
    };

    static constexpr std::string_view scriptRelativePath = ".hammerspoon/space-latch.lua";
    static constexpr std::string_view loaderRelativePath = ".hammerspoon/init.lua";
    static constexpr std::string_view automationAppId = "org.hammerspoon.Hammerspoon";
    static constexpr std::string_view reloadExecutable = "/usr/bin/osascript";
    static constexpr std::string_view reloadScript =
        "tell application \"Hammerspoon\" to execute lua code "
        "\"hs.eventtap.event.newKeyEvent({}, 'space', false):post(); hs.reload()\"";
    static constexpr std::string_view logLine = "[Vistrel] Auto-healed legacy ~/.hammerspoon F3 Space Latch config";

    // The environment of the running application, from the installed platform.
    static Environment fromPlatform();

    // Repairs both files, logs once when either was rewritten, and then asks a
    // running automation tool to let go of Space and reload.
    static Outcome run(const Environment& environment);

    // The script's text with its trigger moved off F3, or absent when the
    // text lacks the trigger marker or none of the replacements applies.
    static std::optional<std::string> repairedScript(std::string_view text);
    // The loader's text with each line that loads the script commented out,
    // or absent when no line does.
    static std::optional<std::string> repairedLoader(std::string_view text);
};

// The launch step: LegacyHotkeyRepair::run on the installed platform. Main
// thread, once per launch, just before the hotkeys are registered.
void healLegacyF3SpaceLatch();

}  // namespace vistrel

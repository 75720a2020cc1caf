#include "input/LegacyHotkeyRepair.hpp"

#include <iostream>
#include <vector>

#include "platform/Platform.hpp"
#include "platform/ProcessLauncher.hpp"
#include "platform/RunningApplicationLookup.hpp"
#include "platform/SystemInfo.hpp"
#include "platform/TextFiles.hpp"
#include "services/Utf8.hpp"

namespace vistrel {

namespace {

constexpr std::string_view kTriggerMarker = "TRIGGER_KEY = \"f3\"";

struct Replacement {
    std::string_view from;
    std::string_view to;
};

// Applied in this order, each to the whole text.
constexpr Replacement kScriptReplacements[] = {
    {"local TRIGGER_KEY = \"f3\"", "local TRIGGER_KEY = \"space\""},
    {"local TRIGGER_MODS = {}", "local TRIGGER_MODS = {\"ctrl\", \"alt\", \"shift\"}"},
    {"hs.hotkey.bind({\"cmd\", \"shift\"}, TRIGGER_KEY, panicRelease)",
     "hs.hotkey.bind({\"cmd\", \"shift\"}, \"f3\", panicRelease)"},
};

constexpr std::string_view kLoaderLine = "require(\"space-latch\").start()";
constexpr std::string_view kDisabledLoaderLine =
    "-- require(\"space-latch\").start() -- disabled by Vistrel (F3 reserved)";

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

// Only spaces and tabs count: a carriage return left by CRLF line ends keeps
// the line from matching, so such files are left for the user.
std::string_view trimSpacesAndTabs(std::string_view line) {
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = line.find_last_not_of(" \t");
    return line.substr(first, last - first + 1);
}

// Reads a file that must exist and be UTF-8 text; absent otherwise.
std::optional<std::pair<std::filesystem::path, std::string>> readText(TextFiles& files,
                                                                      const std::filesystem::path& path) {
    const auto resolved = files.resolveLinks(path);
    if (!resolved) return std::nullopt;
    auto text = files.read(*resolved);
    if (!text || !Utf8::isValid(*text)) return std::nullopt;
    return std::make_pair(*resolved, std::move(*text));
}

}  // namespace

std::optional<std::string> LegacyHotkeyRepair::repairedScript(std::string_view text) {
    if (text.find(kTriggerMarker) == std::string_view::npos) return std::nullopt;
    std::string repaired(text);
    for (const auto& replacement : kScriptReplacements) {
        repaired = replaceAll(std::move(repaired), replacement.from, replacement.to);
    }
    if (repaired == text) return std::nullopt;
    return repaired;
}

std::optional<std::string> LegacyHotkeyRepair::repairedLoader(std::string_view text) {
    std::string repaired;
    repaired.reserve(text.size() + kDisabledLoaderLine.size());
    bool replacedAny = false;
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find('\n', start);
        const std::string_view line = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        if (trimSpacesAndTabs(line) == kLoaderLine) {
            repaired.append(kDisabledLoaderLine);
            replacedAny = true;
        } else {
            repaired.append(line);
        }
        if (end == std::string_view::npos) break;
        repaired.push_back('\n');
        start = end + 1;
    }
    if (!replacedAny) return std::nullopt;
    return repaired;
}

LegacyHotkeyRepair::Environment LegacyHotkeyRepair::fromPlatform() {
    const Platform& platform = Platform::current();
    Environment environment;
    if (platform.systemInfo) environment.homeDirectory = platform.systemInfo->homeDirectory();
    environment.files = platform.textFiles;
    environment.applications = platform.runningApplications;
    environment.launcher = platform.processLauncher;
    return environment;
}

LegacyHotkeyRepair::Outcome LegacyHotkeyRepair::run(const Environment& environment) {
    Outcome outcome;
    if (!environment.homeDirectory || !environment.files) return outcome;
    TextFiles& files = *environment.files;
    const std::filesystem::path& home = *environment.homeDirectory;

    if (auto script = readText(files, home / scriptRelativePath)) {
        if (auto repaired = repairedScript(script->second)) {
            outcome.scriptRepaired = files.replaceAtomically(script->first, *repaired);
        }
    }
    if (auto loader = readText(files, home / loaderRelativePath)) {
        if (auto repaired = repairedLoader(loader->second)) {
            outcome.loaderRepaired = files.replaceAtomically(loader->first, *repaired);
        }
    }
    if (!outcome.scriptRepaired && !outcome.loaderRepaired) return outcome;

    std::cout << logLine << std::endl;

    // A running instance still holds the old F3 grab (and may hold Space down
    // if it was mid-latch): ask it to release Space and reload. One that is
    // not running picks the new files up when it next starts.
    if (!environment.applications || !environment.launcher) return outcome;
    if (environment.applications->runningApplications(automationAppId).empty()) return outcome;
    // The launch result is deliberately ignored: the files are already fixed.
    (void)environment.launcher->launch(std::string(reloadExecutable), {"-e", std::string(reloadScript)});
    outcome.reloadRequested = true;
    return outcome;
}

void healLegacyF3SpaceLatch() { (void)LegacyHotkeyRepair::run(LegacyHotkeyRepair::fromPlatform()); }

}  // namespace vistrel

// Fuzzes the rewriter of the legacy automation scripts that grab F3: the two
// text rewrites, and the whole repair run on files held in memory.
//
// Input framing: the script's bytes, then a 0xFF byte, then the loader's
// bytes. 0xFF never occurs in UTF-8, so every pair of texts, valid or not,
// can be written this way; an input without 0xFF is a script and no loader
// file at all.
//
// Besides the sanitizers it checks that
//   - a rewritten script holds none of the texts the rewrite replaces, and
//     rewriting it again changes nothing;
//   - a rewritten loader has the same lines, each either untouched or a
//     loading line that is now the disabled one, and rewriting it again
//     changes nothing; a loader left alone has no loading line;
//   - a rewrite keeps valid UTF-8 valid;
//   - a run leaves files that are not valid UTF-8 untouched, and a second run
//     finds nothing to do.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/LegacyHotkeyRepair.hpp"
#include "platform/TextFiles.hpp"
#include "services/Utf8.hpp"

namespace {

namespace fs = std::filesystem;
using vistrel::LegacyHotkeyRepair;
using vistrel::TextFiles;
namespace Utf8 = vistrel::Utf8;

constexpr char kSeparator = '\xFF';
constexpr std::string_view kLoaderLine = "require(\"space-latch\").start()";
constexpr std::string_view kDisabledLoaderLine =
    "-- require(\"space-latch\").start() -- disabled by Vistrel (F3 reserved)";
constexpr std::string_view kReplacedTexts[] = {
    "local TRIGGER_KEY = \"f3\"",
    "local TRIGGER_MODS = {}",
    "hs.hotkey.bind({\"cmd\", \"shift\"}, TRIGGER_KEY, panicRelease)",
};

[[noreturn]] void fail(const char* what, std::string_view input) {
    std::fprintf(stderr, "legacy hotkey repair fuzzer: %s\ninput: %.*s\n", what, static_cast<int>(input.size()),
                 input.data());
    std::abort();
}

// Files in memory, without links; every write succeeds.
class MemoryTextFiles final : public TextFiles {
public:
    std::map<fs::path, std::string> files;

    std::optional<fs::path> resolveLinks(const fs::path& path) const override {
        if (!files.contains(path)) return std::nullopt;
        return path;
    }
    std::optional<std::string> read(const fs::path& path) const override {
        const auto it = files.find(path);
        if (it == files.end()) return std::nullopt;
        return it->second;
    }
    bool replaceAtomically(const fs::path& path, std::string_view bytes) override {
        files[path] = std::string(bytes);
        return true;
    }
};

std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    for (;;) {
        const auto end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) return lines;
        text.remove_prefix(end + 1);
    }
}

// A line loads the script when, apart from spaces and tabs around it, it is
// exactly the loading call.
bool isLoadingLine(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    return line == kLoaderLine;
}

void checkScriptRewrite(std::string_view script, std::string_view input) {
    const auto repaired = LegacyHotkeyRepair::repairedScript(script);
    if (!repaired) return;
    for (const std::string_view replaced : kReplacedTexts) {
        if (repaired->find(replaced) != std::string::npos) fail("a replaced text is still in the script", input);
    }
    if (LegacyHotkeyRepair::repairedScript(*repaired)) fail("a repaired script is repaired again", input);
    if (Utf8::isValid(script) && !Utf8::isValid(*repaired)) fail("the script's rewrite broke its UTF-8", input);
}

void checkLoaderRewrite(std::string_view loader, std::string_view input) {
    const auto repaired = LegacyHotkeyRepair::repairedLoader(loader);
    const auto before = linesOf(loader);
    if (!repaired) {
        for (const std::string_view line : before) {
            if (isLoadingLine(line)) fail("a loading line was left in place", input);
        }
        return;
    }
    const auto after = linesOf(*repaired);
    if (after.size() != before.size()) fail("the loader's rewrite changed its number of lines", input);
    for (std::size_t i = 0; i < before.size(); ++i) {
        const bool disabled = isLoadingLine(before[i]) && after[i] == kDisabledLoaderLine;
        if (after[i] != before[i] && !disabled) fail("a loader line was changed that does not load", input);
        if (after[i] == before[i] && isLoadingLine(before[i])) fail("a loading line was left in place", input);
    }
    if (LegacyHotkeyRepair::repairedLoader(*repaired)) fail("a repaired loader is repaired again", input);
    if (Utf8::isValid(loader) && !Utf8::isValid(*repaired)) fail("the loader's rewrite broke its UTF-8", input);
}

void checkRun(std::string_view script, std::optional<std::string_view> loader, std::string_view input) {
    const fs::path home = "/home/someone";
    const fs::path scriptPath = home / LegacyHotkeyRepair::scriptRelativePath;
    const fs::path loaderPath = home / LegacyHotkeyRepair::loaderRelativePath;
    MemoryTextFiles files;
    files.files[scriptPath] = std::string(script);
    if (loader) files.files[loaderPath] = std::string(*loader);
    const LegacyHotkeyRepair::Environment environment{home, &files, nullptr, nullptr};

    const auto first = LegacyHotkeyRepair::run(environment);
    if (!Utf8::isValid(script) && (first.scriptRepaired || files.files[scriptPath] != script)) {
        fail("a script that is not UTF-8 text was rewritten", input);
    }
    if (loader && !Utf8::isValid(*loader) && (first.loaderRepaired || files.files[loaderPath] != *loader)) {
        fail("a loader that is not UTF-8 text was rewritten", input);
    }
    if (first.reloadRequested) fail("a reload was asked for without a launcher", input);
    if (LegacyHotkeyRepair::run(environment) != LegacyHotkeyRepair::Outcome{}) {
        fail("a second run still found something to repair", input);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The repair's log line, printed for every input it rewrites, would
    // drown libFuzzer's own report.
    std::cout.setstate(std::ios::badbit);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto separator = input.find(kSeparator);
    const std::string_view script = input.substr(0, separator);
    const std::optional<std::string_view> loader =
        separator == std::string_view::npos ? std::nullopt : std::optional(input.substr(separator + 1));
    checkScriptRewrite(script, input);
    if (loader) checkLoaderRewrite(*loader, input);
    checkRun(script, loader, input);
    return 0;
}

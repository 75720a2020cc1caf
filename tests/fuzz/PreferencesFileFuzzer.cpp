// Fuzzes the way a preferences file's bytes become settings: the file is
// written with the input, read by the real PreferencesFile, and a store is
// built on it, which takes each setting through the table's load rules and
// writes the accepted values back. Besides the sanitizers it checks that
//   - a file that is not a JSON object is kept, byte for byte, in one
//     ".corrupt-" file beside it, and a JSON object never is moved aside;
//   - no temporary file is left behind by the writes;
//   - reading the rewritten file gives a second store the same settings;
//   - for an accepted file, keys that are not settings read the same from
//     the rewritten file as from the original one.
// Everything runs under a decimal-comma LC_NUMERIC when one can be had, so
// that a parse or a write that follows the C locale shows up.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "DecimalCommaLocale.hpp"
#include "TemporaryDirectory.hpp"
#include "model/SettingsTable.hpp"
#include "model/VistrelStore.hpp"
#include "platform/linux/PreferencesFile.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vistrel;
using vistrel::testing::DecimalCommaLocale;
using vistrel::testing::TemporaryDirectory;
using vistrel::testing::readFileBytes;

constexpr std::string_view kFileName = "preferences.json";
constexpr std::string_view kCorruptPrefix = "preferences.json.corrupt-";

[[noreturn]] void fail(const char* what, std::string_view input) {
    std::fprintf(stderr, "preferences file fuzzer: %s\ninput: %.*s\n", what, static_cast<int>(input.size()),
                 input.data());
    std::abort();
}

struct Scratch {
    DecimalCommaLocale locale;
    TemporaryDirectory directory;
    fs::path file = directory.path() / kFileName;

    // Every input starts from a directory holding only its own file; the
    // files moved aside by earlier inputs would otherwise pile up.
    void reset(std::string_view bytes) const {
        for (const auto& entry : fs::directory_iterator(directory.path())) fs::remove_all(entry.path());
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) fail("cannot write the scratch file", {});
    }

    std::vector<fs::path> entries() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(directory.path())) found.push_back(entry.path());
        return found;
    }
};

Scratch* scratch = nullptr;

std::vector<PreferenceValue> settingsOf(const VistrelStore& store) {
    std::vector<PreferenceValue> values;
    for (const SettingRow& row : settingsTable()) values.push_back(row.get(store));
    return values;
}

bool isSettingKey(std::string_view key) {
    for (const SettingRow& row : settingsTable()) {
        if (row.key == key) return true;
    }
    return false;
}

bool sameNumber(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void checkDirectory(bool accepted, std::string_view input) {
    int corrupt = 0;
    for (const fs::path& entry : scratch->entries()) {
        const std::string name = entry.filename().string();
        if (name == kFileName) continue;
        if (name.rfind(kCorruptPrefix, 0) != 0) fail("a file other than the preferences is left behind", input);
        ++corrupt;
        if (readFileBytes(entry) != input) fail("the file moved aside does not hold the original bytes", input);
    }
    if (accepted && corrupt != 0) fail("a JSON object was moved aside", input);
    if (!accepted && corrupt != 1) fail("a rejected file was not kept exactly once", input);
}

void checkOtherKeysSurvive(const nlohmann::json& original, const PreferencesFile& before,
                           const PreferencesFile& after, std::string_view input) {
    for (const auto& [key, value] : original.items()) {
        if (isSettingKey(key)) continue;
        if (!after.hasObject(key)) fail("a key that is not a setting was dropped", input);
        if (after.boolValue(key) != before.boolValue(key) || after.stringValue(key) != before.stringValue(key) ||
            !sameNumber(after.doubleValue(key), before.doubleValue(key))) {
            fail("a key that is not a setting reads differently after the rewrite", input);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Each load rewrites the file once per accepted setting, and each write
    // flushes it to disk: on a real disk that costs milliseconds, in memory
    // next to nothing.
    if (!std::getenv("TMPDIR") && fs::is_directory("/dev/shm")) ::setenv("TMPDIR", "/dev/shm", 1);
    // Static, so that the directory goes when the run ends.
    static Scratch runScratch;
    scratch = &runScratch;
    // The file's diagnostics, one line per rejected input, would drown
    // libFuzzer's own report.
    std::cout.setstate(std::ios::badbit);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    scratch->reset(input);
    const nlohmann::json original = nlohmann::json::parse(input, nullptr, /*allow_exceptions=*/false);
    const bool accepted = !original.is_discarded() && original.is_object();

    PreferencesFile first(scratch->file);
    const VistrelStore loaded({&first});
    checkDirectory(accepted, input);

    PreferencesFile second(scratch->file);
    const VistrelStore reloaded({&second});
    if (settingsOf(reloaded) != settingsOf(loaded)) fail("the rewritten file reads as other settings", input);
    if (accepted) checkOtherKeysSurvive(original, first, second, input);
    return 0;
}

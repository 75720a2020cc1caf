/*
 * Each test lays out files in a temporary home directory, runs LegacyHotkeyRepair on it, and
 * compares the outcome, the standard output, the file bytes and the recorded launches. The disk
 * work goes through the real PosixTextFiles, while the running applications and the process
 * launcher are doubles, so nothing is really asked to reload. Two parameter tables pin down which
 * script texts and which loader lines are changed. The tests after them cover links, directories
 * in the place of files, and a write that fails partway.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include "FakeRunningApplications.hpp"
#include "RecordingProcessLauncher.hpp"
#include "TemporaryDirectory.hpp"
#include "input/LegacyHotkeyRepair.hpp"
#include "platform/linux/PosixTextFiles.hpp"

namespace vistrel {
namespace {

namespace fs = std::filesystem;
using testing::FakeRunningApplications;
using testing::RecordingProcessLauncher;
using testing::TemporaryDirectory;
using testing::readFileBytes;

// Both paths are relative to the home directory.
constexpr const char* kScript = ".hammerspoon/space-latch.lua";
constexpr const char* kLoader = ".hammerspoon/init.lua";

// The legacy script as it was shipped, with the text around the three lines
// the repair touches.
const std::string kLegacyScript =
    "-- Space Latch\n"
    "local TRIGGER_KEY = \"f3\"\n"
    "local TRIGGER_MODS = {}\n"
    "local function panicRelease() end\n"
    "hs.hotkey.bind({\"cmd\", \"shift\"}, TRIGGER_KEY, panicRelease)\n"
    "hs.hotkey.bind(TRIGGER_MODS, TRIGGER_KEY, latch)\n";
// The panic binding gets the literal "f3" because it used TRIGGER_KEY before: left alone, it would
// move to the space key along with the variable. The last binding keeps both variables and so
// picks up the new key and modifiers by itself.
const std::string kHealedScript =
    "-- Space Latch\n"
    "local TRIGGER_KEY = \"space\"\n"
    "local TRIGGER_MODS = {\"ctrl\", \"alt\", \"shift\"}\n"
    "local function panicRelease() end\n"
    "hs.hotkey.bind({\"cmd\", \"shift\"}, \"f3\", panicRelease)\n"
    "hs.hotkey.bind(TRIGGER_MODS, TRIGGER_KEY, latch)\n";
// Holds neither indentation nor a line feed. The repair replaces a whole line, blanks around it
// included, but keeps the line's ending, so the tests add "\n" themselves where the input had one.
const std::string kDisabled = "-- require(\"space-latch\").start() -- disabled by Vistrel (F3 reserved)";
// The Lua code sits inside a double-quoted AppleScript string, which is why it quotes 'space' with
// single quotes.
const std::string kReloadScript =
    "tell application \"Hammerspoon\" to execute lua code "
    "\"hs.eventtap.event.newKeyEvent({}, 'space', false):post(); hs.reload()\"";
// Written once per run, whether one file was repaired or both. The tests compare it with the
// entire captured output, so an additional message would fail them.
const std::string kLogLine = "[Vistrel] Auto-healed legacy ~/.hammerspoon F3 Space Latch config\n";

class LegacyHotkeyRepairTest : public ::testing::Test {
protected:
    // Built anew on each call and pointing at the fixture's own members, so a test can change the
    // doubles up to the moment of the run.
    LegacyHotkeyRepair::Environment environment() {
        return {home.path(), &files, &applications, &launcher};
    }
    // Runs the repair and returns what it wrote to standard output.
    std::string runCapturingLog(LegacyHotkeyRepair::Outcome* outcome = nullptr) {
        ::testing::internal::CaptureStdout();
        // Nothing may return between the start of the capture and its end: gtest allows one
        // capture of standard output at a time, and an unfinished one would break the next test
        // that starts its own.
        const auto result = LegacyHotkeyRepair::run(environment());
        if (outcome) *outcome = result;
        return ::testing::internal::GetCapturedStdout();
    }
    std::string read(const char* relative) const { return readFileBytes(home.path() / relative); }

    // gtest creates a new fixture object for each test, so files, applications and launches do not
    // carry over.
    TemporaryDirectory home;
    PosixTextFiles files;
    FakeRunningApplications applications;
    RecordingProcessLauncher launcher;
};

TEST_F(LegacyHotkeyRepairTest, RewritesBothFilesLogsOnceAndAsksARunningInstanceToReload) {
    home.write(kScript, kLegacyScript);
    // The loader line stands between two others, which must come through byte for byte.
    home.write(kLoader, "hs.loadSpoon(\"X\")\nrequire(\"space-latch\").start()\nprint(\"ok\")\n");
    applications.add(4242, "org.hammerspoon.Hammerspoon");

    LegacyHotkeyRepair::Outcome outcome;
    EXPECT_EQ(runCapturingLog(&outcome), kLogLine);
    // The flags are script repaired, loader repaired and reload launched, in this order.
    EXPECT_EQ(outcome, (LegacyHotkeyRepair::Outcome{true, true, true}));
    EXPECT_EQ(read(kScript), kHealedScript);
    EXPECT_EQ(read(kLoader), "hs.loadSpoon(\"X\")\n" + kDisabled + "\nprint(\"ok\")\n");
    ASSERT_EQ(launcher.launches.size(), 1u);
    EXPECT_EQ(launcher.launches[0].executable, "/usr/bin/osascript");
    EXPECT_EQ(launcher.launches[0].arguments, (std::vector<std::string>{"-e", kReloadScript}));
}

TEST_F(LegacyHotkeyRepairTest, ASecondRunChangesNothingAndLogsNothing) {
    home.write(kScript, kLegacyScript);
    home.write(kLoader, "require(\"space-latch\").start()\n");
    applications.add(4242, "org.hammerspoon.Hammerspoon");
    EXPECT_EQ(runCapturingLog(), kLogLine);
    // Taken after the first run. An equal time after the second run shows that the script was not
    // even rewritten with the same bytes.
    const auto scriptTime = fs::last_write_time(home.path() / kScript);
    const std::string script = read(kScript), loader = read(kLoader);

    LegacyHotkeyRepair::Outcome second;
    EXPECT_EQ(runCapturingLog(&second), "");
    EXPECT_EQ(second, LegacyHotkeyRepair::Outcome{});
    EXPECT_EQ(read(kScript), script);
    EXPECT_EQ(read(kLoader), loader);
    EXPECT_EQ(fs::last_write_time(home.path() / kScript), scriptTime);
    // The one launch is that of the first run.
    EXPECT_EQ(launcher.launches.size(), 1u);
}

TEST_F(LegacyHotkeyRepairTest, WithoutTheAutomationToolRunningTheFilesAreFixedButNothingIsLaunched) {
    home.write(kScript, kLegacyScript);
    // Some application is running, but under another identifier, so the lookup has to compare
    // identifiers and not just find a process.
    applications.add(77, "org.example.Other");
    LegacyHotkeyRepair::Outcome outcome;
    EXPECT_EQ(runCapturingLog(&outcome), kLogLine);
    // The second flag is false because this test has no loader file; a missing file does not hold
    // up the repair of the other.
    EXPECT_EQ(outcome, (LegacyHotkeyRepair::Outcome{true, false, false}));
    EXPECT_EQ(read(kScript), kHealedScript);
    EXPECT_TRUE(launcher.launches.empty());
}

TEST_F(LegacyHotkeyRepairTest, AFailedReloadLaunchIsIgnored) {
    home.write(kLoader, "require(\"space-latch\").start()");
    applications.add(1, "org.hammerspoon.Hammerspoon");
    // The double still records the attempt while reporting failure, so the launch count below is
    // 1.
    launcher.succeed = false;
    LegacyHotkeyRepair::Outcome outcome;
    EXPECT_EQ(runCapturingLog(&outcome), kLogLine);
    EXPECT_TRUE(outcome.loaderRepaired);
    EXPECT_EQ(read(kLoader), kDisabled);  // no line feed added at the end
    EXPECT_EQ(launcher.launches.size(), 1u);
}

TEST_F(LegacyHotkeyRepairTest, NoFilesNoHomeNoWork) {
    EXPECT_EQ(runCapturingLog(), "");
    LegacyHotkeyRepair::Environment noHome = environment();
    // With no home directory there is no place to look, so a script that would otherwise be
    // repaired stays as it is.
    noHome.homeDirectory.reset();
    home.write(kScript, kLegacyScript);
    EXPECT_EQ(LegacyHotkeyRepair::run(noHome), LegacyHotkeyRepair::Outcome{});
    EXPECT_EQ(read(kScript), kLegacyScript);
    // Covers both runs: the running applications are looked up only after something was repaired.
    EXPECT_EQ(applications.lookups, 0);
}

// ---- the script: which texts are rewritten ----

struct ScriptCase {
    // Becomes part of the gtest test name, so it must be unique in its table and made of letters,
    // digits or underscores.
    const char* name;
    std::string text;
    std::optional<std::string> expected;  // absent: left alone, not a repair
};

// Takes the parameter through WithParamInterface because the fixture already derives from
// ::testing::Test; TestWithParam would bring in that base a second time.
class ScriptRepairTable : public LegacyHotkeyRepairTest, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(ScriptRepairTable, RewritesOnlyWhatTheMarkerAndTheReplacementsAllow) {
    const ScriptCase& c = GetParam();
    home.write(kScript, c.text);
    LegacyHotkeyRepair::Outcome outcome;
    const std::string log = runCapturingLog(&outcome);
    EXPECT_EQ(outcome.scriptRepaired, c.expected.has_value());
    // The script is the only file present, so the log line depends on it alone.
    EXPECT_EQ(log, c.expected ? kLogLine : "");
    EXPECT_EQ(read(kScript), c.expected.value_or(c.text));
    // The pure rewrite agrees wherever the file counts as text.
    if (c.expected) {
        EXPECT_EQ(LegacyHotkeyRepair::repairedScript(c.text), c.expected);
    }
}

// Two things decide. The text must contain TRIGGER_KEY = "f3" in exactly this case, and then a
// replacement must really change something. In markerWithoutLocalButModifierLine the first line
// permits the repair but keeps its "f3", since the key replacement wants "local" in front; only
// the modifier line changes. Without that modifier line the text would come out as it went in,
// which counts as no repair.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptRepairTable,
    ::testing::Values(
        ScriptCase{"legacy", kLegacyScript, kHealedScript},
        // The marker alone is what licenses any change.
        ScriptCase{"noMarkerButModifierAndPanicLines",
                   "local TRIGGER_MODS = {}\nhs.hotkey.bind({\"cmd\", \"shift\"}, TRIGGER_KEY, panicRelease)\n",
                   std::nullopt},
        ScriptCase{"markerWithoutLocalMatchesNoReplacement", "TRIGGER_KEY = \"f3\"\nother()\n", std::nullopt},
        ScriptCase{"markerWithoutLocalButModifierLine", "TRIGGER_KEY = \"f3\"\nlocal TRIGGER_MODS = {}\n",
                   "TRIGGER_KEY = \"f3\"\nlocal TRIGGER_MODS = {\"ctrl\", \"alt\", \"shift\"}\n"},
        ScriptCase{"everyOccurrenceReplaced", "local TRIGGER_KEY = \"f3\"\r\nlocal TRIGGER_KEY = \"f3\"\r\n",
                   "local TRIGGER_KEY = \"space\"\r\nlocal TRIGGER_KEY = \"space\"\r\n"},
        ScriptCase{"caseMatters", "local trigger_key = \"F3\"\nTRIGGER_KEY = \"F3\"\n", std::nullopt},
        ScriptCase{"invalidUtf8IsNotText", "local TRIGGER_KEY = \"f3\"\n\xC3(\xff\n", std::nullopt},
        ScriptCase{"utf8TextAroundIsKept", "-- Schl\xC3\xBCssel\nlocal TRIGGER_KEY = \"f3\"\n",
                   "-- Schl\xC3\xBCssel\nlocal TRIGGER_KEY = \"space\"\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the loader: which lines are disabled ----

struct LoaderCase {
    const char* name;
    std::string text;
    std::optional<std::string> expected;
};

// Same construction as the script table, with the loader as the only file.
class LoaderRepairTable : public LegacyHotkeyRepairTest, public ::testing::WithParamInterface<LoaderCase> {};

TEST_P(LoaderRepairTable, DisablesExactlyTheLoaderLines) {
    const LoaderCase& c = GetParam();
    home.write(kLoader, c.text);
    LegacyHotkeyRepair::Outcome outcome;
    const std::string log = runCapturingLog(&outcome);
    EXPECT_EQ(outcome.loaderRepaired, c.expected.has_value());
    EXPECT_EQ(log, c.expected ? kLogLine : "");
    // Compares the whole file, so a stray change to a neighbouring line or line ending also fails.
    EXPECT_EQ(read(kLoader), c.expected.value_or(c.text));
}

const std::string kLoad = "require(\"space-latch\").start()";

// A line counts when it equals the loader call once spaces and tabs at both ends are ignored;
// anything more, such as a trailing comment, rules it out. Lines end at a line feed only. In
// crlfLineEndsAreLeftAlone the carriage return is still attached to the call, and in
// crLineEndsAreLeftAlone the whole text is one line, so neither matches. A disabled line starts
// with "--" and therefore is not disabled again.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoaderRepairTable,
    ::testing::Values(
        LoaderCase{"indentedBySpaces", "if x then\n    " + kLoad + "\nend\n", "if x then\n" + kDisabled + "\nend\n"},
        LoaderCase{"indentedByTabsWithTrailingBlanks", "\t\t" + kLoad + " \t\n", kDisabled + "\n"},
        LoaderCase{"everyLoaderLine", kLoad + "\n\n" + kLoad, kDisabled + "\n\n" + kDisabled},
        LoaderCase{"trailingCommentIsNotTheLine", kLoad + " -- mine\n", std::nullopt},
        LoaderCase{"crlfLineEndsAreLeftAlone", "a()\r\n" + kLoad + "\r\nb()\r\n", std::nullopt},
        LoaderCase{"crLineEndsAreLeftAlone", "a()\r" + kLoad + "\rb()\r", std::nullopt},
        LoaderCase{"alreadyDisabled", "-- " + kLoad + "\n" + kDisabled + "\n", std::nullopt},
        LoaderCase{"otherRequire", "require(\"space-latch\")\nrequire(\"other\").start()\n", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- files reached through links ----

TEST_F(LegacyHotkeyRepairTest, ASymlinkedInitLuaStaysALinkAndItsTargetIsRewritten) {
    const fs::path target = home.write("dotfiles/hammerspoon/init.lua", "  " + kLoad + "\n");
    // The directory has to exist before a link can be made in it.
    fs::create_directories(home.path() / ".hammerspoon");
    // A relative link is resolved from the directory that holds it, hence the leading "..".
    fs::create_symlink("../dotfiles/hammerspoon/init.lua", home.path() / kLoader);
    ::chmod(target.c_str(), 0640);

    EXPECT_EQ(runCapturingLog(), kLogLine);
    EXPECT_TRUE(fs::is_symlink(home.path() / kLoader));
    // Compares the stored link text, so a link recreated with an absolute path would fail.
    EXPECT_EQ(fs::read_symlink(home.path() / kLoader), "../dotfiles/hammerspoon/init.lua");
    EXPECT_EQ(readFileBytes(target), kDisabled + "\n");
    // The rewritten file keeps the permissions the user gave it, and no
    // temporary file is left beside it.
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permission bits, including set-id and
    // sticky.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(LegacyHotkeyRepairTest, ASymlinkedHammerspoonDirectoryIsFollowed) {
    home.write("config/hs/space-latch.lua", kLegacyScript);
    // Here the link is the parent directory and the file itself is a regular one, so checking just
    // the last path component would not reveal it.
    fs::create_directory_symlink(home.path() / "config/hs", home.path() / ".hammerspoon");
    EXPECT_EQ(runCapturingLog(), kLogLine);
    EXPECT_TRUE(fs::is_symlink(home.path() / ".hammerspoon"));
    EXPECT_EQ(readFileBytes(home.path() / "config/hs/space-latch.lua"), kHealedScript);
}

TEST_F(LegacyHotkeyRepairTest, ADanglingLinkOrADirectoryIsSkipped) {
    fs::create_directories(home.path() / ".hammerspoon");
    fs::create_symlink("nowhere.lua", home.path() / kLoader);
    // A directory takes the script's name, so the path exists but cannot be read as a file.
    // Neither this nor the dangling link may log or count as a repair.
    fs::create_directories(home.path() / kScript);
    EXPECT_EQ(runCapturingLog(), "");
    EXPECT_TRUE(fs::is_symlink(home.path() / kLoader));
}

// Caps the size of any file this process writes, for one scope. The limit
// binds privileged users too, which directory permissions would not.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // By default this signal ends the process, and the whole test run with it.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);  // fail with EFBIG instead
        rlimit limit = saved_;
        // Only the soft limit goes down. An unprivileged process may raise it again as far as the
        // hard limit, and the destructor depends on that.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit is lifted before the signal handler returns, so no write can meet the low limit
    // while the signal is deadly again.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

TEST_F(LegacyHotkeyRepairTest, AFailedWriteLeavesTheFileAndIsNoRepairButTheOtherFileStillCounts) {
    home.write(kScript, kLegacyScript);
    home.write(kLoader, kLoad + "\n");
    applications.add(9, "org.hammerspoon.Hammerspoon");
    // The limit of 200 must lie between the two sizes, with 1 added for the loader's line feed. If
    // the texts change, these checks fail first instead of the test passing for the wrong reason.
    ASSERT_LT(kDisabled.size() + 1, 200u);
    ASSERT_GT(kHealedScript.size(), 200u);

    LegacyHotkeyRepair::Outcome outcome;
    std::string log;
    {
        // The scope ends before the expectations, so gtest's own output is not capped. The
        // captured log goes through a file too, but its single line is well below 200 bytes.
        FileSizeLimit limit(200);  // the new loader fits, the new script does not
        log = runCapturingLog(&outcome);
    }
    EXPECT_EQ(log, kLogLine);
    // The failed script write does not stop the loader's repair, and that one repair is enough for
    // the log line and the reload.
    EXPECT_EQ(outcome, (LegacyHotkeyRepair::Outcome{false, true, true}));
    EXPECT_EQ(read(kScript), kLegacyScript);
    EXPECT_EQ(read(kLoader), kDisabled + "\n");
    // The torn temporary file was removed.
    EXPECT_EQ(std::distance(fs::directory_iterator(home.path() / ".hammerspoon"), fs::directory_iterator()), 2);
}

}  // namespace
}  // namespace vistrel

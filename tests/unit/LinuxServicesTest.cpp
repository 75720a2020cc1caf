/*
 * Runs the Linux services against real files, environment variables and processes. The version
 * text is built from os-release files written by the test, plus one check on the machine itself.
 * The file tests work in a temporary directory and look at what is on disk afterwards. The process
 * tests poll through waitFor, since a started or stopped process needs some time before its effect
 * can be seen.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "ChildProcess.hpp"
#include "TemporaryDirectory.hpp"
#include "platform/linux/LinuxSystemInfo.hpp"
#include "platform/linux/OsRelease.hpp"
#include "platform/linux/PosixProcessLauncher.hpp"
#include "platform/linux/PosixTextFiles.hpp"
#include "platform/linux/ProcRunningApplications.hpp"

namespace vistrel {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryDirectory;
using testing::readFileBytes;

// Checks the condition before the first sleep, so one that already holds costs no delay. Gives up
// with false after 10 seconds, measured on the steady clock so that a change of the wall clock
// cannot shorten or stretch the wait.
bool waitFor(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// ---- os-release and the version text ----

struct OsReleaseCase {
    const char* name;
    const char* text;
    // Absent both when the key is missing and when its value is empty.
    std::optional<std::string> prettyName;
};

class OsReleaseValues : public ::testing::TestWithParam<OsReleaseCase> {};

TEST_P(OsReleaseValues, ReadsThePrettyNameAsTheShellWould) {
    EXPECT_EQ(OsRelease::value(GetParam().text, "PRETTY_NAME"), GetParam().prettyName);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OsReleaseValues,
    ::testing::Values(
        OsReleaseCase{"doubleQuoted", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
                      "Debian GNU/Linux 12 (bookworm)"},
        OsReleaseCase{"singleQuoted", "PRETTY_NAME='Arch Linux'", "Arch Linux"},
        OsReleaseCase{"unquoted", "ID=x\nPRETTY_NAME=Alpine\n", "Alpine"},
        OsReleaseCase{"escapes", "PRETTY_NAME=\"A \\\"quoted\\\" \\$name \\\\ \\n\"", "A \"quoted\" $name \\ \\n"},
        OsReleaseCase{"commentAndCrlf", "# PRETTY_NAME=\"No\"\r\nPRETTY_NAME=\"Yes\"\r\n", "Yes"},
        OsReleaseCase{"lastWins", "PRETTY_NAME=\"One\"\nPRETTY_NAME=\"Two\"", "Two"},
        OsReleaseCase{"prefixIsNotTheKey", "XPRETTY_NAME=\"No\"\nPRETTY_NAME_2=\"No\"", std::nullopt},
        OsReleaseCase{"empty", "PRETTY_NAME=\"\"", std::nullopt},
        OsReleaseCase{"absent", "NAME=Foo", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LinuxSystemInfoTest, VersionTextIsPrettyNameAndKernelRelease) {
    TemporaryDirectory dir;
    const fs::path etc = dir.write("etc-os-release", "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
    const fs::path lib = dir.write("lib-os-release", "PRETTY_NAME=\"Fallback\"\n");
    const fs::path noName = dir.write("no-name", "ID=debian\n");
    const fs::path missing = dir.path() / "missing";

    // The braces hold the candidate files in order of preference, then the kernel release.
    EXPECT_EQ(LinuxSystemInfo({{etc, lib}, "6.1.0-18-amd64"}).operatingSystemVersion(),
              "Debian GNU/Linux 12 (bookworm), kernel 6.1.0-18-amd64");
    EXPECT_EQ(LinuxSystemInfo({{missing, lib}, "6.1.0"}).operatingSystemVersion(), "Fallback, kernel 6.1.0");
    // The first file that exists decides, even without the variable.
    EXPECT_EQ(LinuxSystemInfo({{noName, lib}, "6.1.0"}).operatingSystemVersion(), "Linux, kernel 6.1.0");
    // With no file the name falls back to "Linux", and an empty release leaves out the kernel part
    // along with its comma.
    EXPECT_EQ(LinuxSystemInfo({{missing}, ""}).operatingSystemVersion(), "Linux");

    // This machine's own text names its running kernel.
    const std::string own = LinuxSystemInfo().operatingSystemVersion();
    EXPECT_NE(own.find(", kernel "), std::string::npos) << own;
}

TEST(LinuxSystemInfoTest, HomeIsHomeWhenAbsoluteElseThePasswordEntry) {
    const char* saved = std::getenv("HOME");
    // Copied into a string because the pointer from getenv may no longer be valid once setenv has
    // run.
    const std::optional<std::string> restore = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("HOME", "/home/ada", 1);
    EXPECT_EQ(LinuxSystemInfo().homeDirectory(), fs::path("/home/ada"));
    ::setenv("HOME", "relative", 1);
    // A relative HOME is passed over for the password entry. That entry depends on who runs the
    // test, so only its being absolute is checked.
    const auto fromPasswd = LinuxSystemInfo().homeDirectory();
    ASSERT_TRUE(fromPasswd);
    EXPECT_TRUE(fromPasswd->is_absolute());
    // A HOME that was unset is unset again, not left as an empty string. The casts give both
    // branches the same type.
    restore ? (void)::setenv("HOME", restore->c_str(), 1) : (void)::unsetenv("HOME");
}

// ---- whole-file access ----

TEST(PosixTextFilesTest, ReadsRegularFilesOnlyAndResolvesLinks) {
    TemporaryDirectory dir;
    PosixTextFiles files;
    // The length is given because a plain literal would end at the NUL: 5 bytes, the NUL and 8
    // more make 14.
    const fs::path file = dir.write("a/file.txt", std::string("bytes\0with nul", 14));
    fs::create_symlink("a/file.txt", dir.path() / "link");
    fs::create_symlink("gone", dir.path() / "dangling");
    ::mkfifo((dir.path() / "fifo").c_str(), 0600);

    EXPECT_EQ(files.read(file), std::string("bytes\0with nul", 14));
    EXPECT_EQ(files.read(dir.path() / "link"), files.read(file));
    EXPECT_EQ(files.read(dir.path() / "a"), std::nullopt);
    EXPECT_EQ(files.read(dir.path() / "fifo"), std::nullopt);  // would block otherwise
    EXPECT_EQ(files.read(dir.path() / "missing"), std::nullopt);
    // Compared with the canonical path, since the temporary directory may itself be reached
    // through a link.
    EXPECT_EQ(files.resolveLinks(dir.path() / "link"), fs::canonical(file));
    EXPECT_EQ(files.resolveLinks(dir.path() / "dangling"), std::nullopt);
}

TEST(PosixTextFilesTest, AtomicReplaceKeepsModeLeavesNoTemporaryAndRefusesLinks) {
    TemporaryDirectory dir;
    PosixTextFiles files;
    const fs::path file = dir.write("f.lua", "old");
    ::chmod(file.c_str(), 0600);
    ASSERT_TRUE(files.replaceAtomically(file, "new text \xE2\x9C\x93"));
    EXPECT_EQ(readFileBytes(file), "new text \xE2\x9C\x93");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    // Counts f.lua alone, so it has to come before the link is created below.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    fs::create_symlink("f.lua", dir.path() / "link");
    // Renaming a new file over a link would replace the link itself, so the call refuses and the
    // caller has to pass a resolved path.
    EXPECT_FALSE(files.replaceAtomically(dir.path() / "link", "x"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link"));
    EXPECT_FALSE(files.replaceAtomically(dir.path() / "no-such-dir" / "f", "x"));
}

// ---- processes ----

TEST(PosixProcessLauncherTest, StartsWithoutWaitingAndReportsWhatCannotStart) {
    TemporaryDirectory dir;
    PosixProcessLauncher launcher;
    const fs::path marker = dir.path() / "ran";
    // After "-c" and its script, the shell takes the next arguments as $0 and $1. "two words"
    // arriving as $0 shows that arguments are handed over whole and not split again.
    ASSERT_TRUE(launcher.launch("/bin/sh", {"-c", "echo \"$0 $1\" > '" + marker.string() + "'", "two words", "x"}));
    // The redirection creates the file before echo writes to it, so existence alone would let the
    // test read it too early.
    ASSERT_TRUE(waitFor([&] { return fs::exists(marker) && fs::file_size(marker) > 0; }));
    EXPECT_EQ(readFileBytes(marker), "two words x\n");

    EXPECT_FALSE(launcher.launch("/usr/bin/osascript-that-is-not-here", {"-e", "x"}));
    EXPECT_FALSE(launcher.launch("sh", {"-c", "true"}));  // relative: not looked up
}

TEST(ProcRunningApplicationsTest, FindsTheCurrentUsersProcessesByTheIdentifiersLastComponent) {
    TemporaryDirectory dir;
    const fs::path probe = dir.path() / "vistrelprobe";
    // The process takes its name from the link it is started through, not from sleep, which makes
    // it easy to tell from other processes.
    fs::create_symlink("/bin/sleep", probe);
    // Sleeps for longer than waitFor's 10 seconds, yet ends by itself should the test never stop
    // it.
    auto child = testing::ChildProcess::start({probe.string(), "30"});
    ASSERT_TRUE(child);
    ProcRunningApplications lookup;
    std::vector<RunningApplication> found;
    ASSERT_TRUE(waitFor([&] {
        // The last component, "VistrelProbe", has to match "vistrelprobe", so letter case is
        // ignored. Polled because the child may not have started the program yet.
        found = lookup.runningApplications("org.example.VistrelProbe");
        return !found.empty();
    }));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].pid, child->pid());
    EXPECT_EQ(found[0].appIdentifier, "org.example.VistrelProbe");

    EXPECT_TRUE(lookup.runningApplications("org.hammerspoon.Hammerspoon").empty());
    // An identifier ending in a dot has an empty last component, which must match nothing.
    EXPECT_TRUE(lookup.runningApplications("org.example.").empty());
    child->stop();
    EXPECT_TRUE(waitFor([&] { return lookup.runningApplications("org.example.VistrelProbe").empty(); }));
}

}  // namespace
}  // namespace vistrel

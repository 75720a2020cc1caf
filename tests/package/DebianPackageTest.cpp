// The Debian package scripts/package builds, read with the tools Debian
// itself uses on packages: dpkg-deb, lintian, and the programs unpacked into
// a throwaway root and run from there against the system's libraries.

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "TemporaryDirectory.hpp"
#include "ToolRun.hpp"

namespace vistrel {
namespace {

namespace fs = std::filesystem;
using testing::shellQuoted;
using testing::ToolRun;

const std::string kPackage = VISTREL_DEBIAN_PACKAGE;

std::string field(const std::string& name) {
    const ToolRun run = ToolRun::of("dpkg-deb --field " + shellQuoted(kPackage) + " " + name);
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    std::string value = run.output;
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
}

class DebianPackage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::is_regular_file(kPackage)) << kPackage << " is missing: scripts/package builds it";
    }
};

TEST_F(DebianPackage, ItsControlFieldsComeFromTheBuild) {
    struct Case {
        const char* name;
        std::string value;
    };
    const Case cases[] = {
        {"Package", "vistrel"},
        {"Version", VISTREL_VERSION_TEXT},
        {"Maintainer", "Ostrand <" VISTREL_SUPPORT_EMAIL ">"},
        {"Homepage", "https://" VISTREL_WEB_HOST},
        {"Section", "x11"},
    };
    for (const Case& c : cases) EXPECT_EQ(field(c.name), c.value) << c.name;
}

TEST_F(DebianPackage, ItDependsOnWhatTheProgramsLinkAndRecommendsTheirData) {
    const std::string depends = field("Depends");
    // Found by dpkg-shlibdeps in the binaries, with their minimum versions.
    for (const char* library : {"libc6 (>=", "libqt6gui6", "libqt6widgets6", "libtesseract5", "libespeak-ng1",
                                "libatspi2.0-0", "libxcb-xinput0", "libegl1"}) {
        EXPECT_NE(depends.find(library), std::string::npos) << library << " in " << depends;
    }
    // Loaded at run time, so no library lookup finds them.
    for (const char* loaded : {"libqt6svg6", "hicolor-icon-theme"}) {
        EXPECT_NE(depends.find(loaded), std::string::npos) << loaded << " in " << depends;
    }
    const std::string recommends = field("Recommends");
    for (const char* data : {"tesseract-ocr-eng", "espeak-ng-data", "at-spi2-core"}) {
        EXPECT_NE(recommends.find(data), std::string::npos) << data << " in " << recommends;
    }
}

TEST_F(DebianPackage, ItHoldsTheProgramsAndEverythingThatDescribesThem) {
    const ToolRun contents = ToolRun::of("dpkg-deb --contents " + shellQuoted(kPackage));
    ASSERT_EQ(contents.exitStatus, 0) << contents.output;
    std::vector<std::string> expected = {
        "./usr/bin/vistrel",
        "./usr/bin/vistrelctl",
        "./usr/share/applications/vistrel.desktop",
        "./usr/share/metainfo/com.ostrand.vistrel.metainfo.xml",
        "./usr/share/man/man1/vistrel.1.gz",
        "./usr/share/man/man1/vistrelctl.1.gz",
        "./usr/share/bash-completion/completions/vistrelctl",
        "./usr/share/zsh/vendor-completions/_vistrelctl",
        "./usr/share/doc/vistrel/copyright",
        "./usr/share/doc/vistrel/changelog.gz",
        "./usr/share/doc/vistrel/README.md",
        "./usr/share/icons/hicolor/scalable/apps/vistrel.svg",
    };
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        expected.push_back("./usr/share/icons/hicolor/" + folder + "/apps/vistrel.png");
    }
    for (const std::string& path : expected) {
        EXPECT_NE(contents.output.find(" " + path + "\n"), std::string::npos) << path;
    }
    // Nothing outside /usr: no configuration files, nothing in the user's places.
    EXPECT_EQ(contents.output.find(" ./etc"), std::string::npos) << contents.output;
}

// Lintian's errors fail the package; its warnings are listed here and accepted.
TEST_F(DebianPackage, LintianFindsNoError) {
    const ToolRun run = ToolRun::of("lintian --fail-on error " + shellQuoted(kPackage));
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(run.linesStartingWith("E:"), "") << run.output;
    std::cout << "[lintian] " << (run.linesStartingWith("W:").empty() ? "no warnings\n" : run.linesStartingWith("W:"));
}

// Files under the root other than dpkg's own records, one per line.
std::string filesOutsideDpkgRecords(const std::string& root) {
    return ToolRun::of("cd " + shellQuoted(root) + " && find . -mindepth 1 -not -path './var*'").output;
}

// Installed by dpkg into a throwaway root (its own package database; the
// libraries are not there, so dependencies are waived), the programs run
// from there on the system's libraries alone, the manual and completion work
// from there, and removing the package takes every file it brought.
TEST_F(DebianPackage, InstallsIntoAThrowawayRootRunsFromThereAndRemovesCleanly) {
    const testing::TemporaryDirectory throwaway;
    const std::string root = throwaway.path().string();
    for (const char* folder : {"var/lib/dpkg/info", "var/lib/dpkg/updates", "var/lib/dpkg/triggers"}) {
        fs::create_directories(throwaway.path() / folder);
    }
    throwaway.write("var/lib/dpkg/status", "");
    const std::string dpkg = "dpkg --root=" + shellQuoted(root) + " --force-not-root ";
    const ToolRun install = ToolRun::of(dpkg + "--force-depends --install " + shellQuoted(kPackage));
    ASSERT_EQ(install.exitStatus, 0) << install.output;

    const std::string bin = root + "/usr/bin/";
    struct Case {
        std::string commandLine;
        int status;
        std::string output;
    };
    const Case cases[] = {
        {bin + "vistrel --version", 0, "Vistrel " VISTREL_VERSION_TEXT "\n"},
        {bin + "vistrelctl --version", 0, "vistrelctl (Vistrel) " VISTREL_VERSION_TEXT "\n"},
        {bin + "vistrel --frob", 2, "vistrel: unknown option '--frob' (see vistrel --help)\n"},
    };
    for (const Case& c : cases) {
        const ToolRun run = ToolRun::of("env -u LD_LIBRARY_PATH -u LD_PRELOAD DISPLAY= " + c.commandLine);
        EXPECT_EQ(run.exitStatus, c.status) << c.commandLine << "\n" << run.output;
        EXPECT_EQ(run.output, c.output) << c.commandLine;
    }
    const ToolRun help = ToolRun::of("env -u LD_LIBRARY_PATH " + bin + "vistrelctl --help");
    EXPECT_EQ(help.exitStatus, 0) << help.output;
    EXPECT_NE(help.output.find("autostart [on|off]"), std::string::npos) << help.output;

    const std::string share = root + "/usr/share/";
    const ToolRun manual = ToolRun::of("MANPAGER=cat MANWIDTH=80 man -l " + share + "man/man1/vistrelctl.1.gz");
    EXPECT_EQ(manual.exitStatus, 0) << manual.output;
    EXPECT_NE(manual.output.find("autostart"), std::string::npos) << manual.output;

    const ToolRun completion = ToolRun::of("bash --norc --noprofile -c 'source " + share +
                                           "bash-completion/completions/vistrelctl && complete -p vistrelctl'");
    EXPECT_EQ(completion.exitStatus, 0) << completion.output;
    EXPECT_EQ(completion.output.rfind("complete ", 0), 0u) << completion.output;

    ASSERT_NE(filesOutsideDpkgRecords(root), "");
    const ToolRun remove = ToolRun::of(dpkg + "--remove vistrel");
    EXPECT_EQ(remove.exitStatus, 0) << remove.output;
    EXPECT_EQ(filesOutsideDpkgRecords(root), "") << "left behind by the removal";
}

}  // namespace
}  // namespace vistrel

/*
 * Checks starting at login at three levels. The first tests treat the desktop entry as plain text:
 * how a path is written into it and whether a given text starts the program. The
 * LoginAutostartFiles tests then switch a real entry on and off in a temporary folder, and the
 * AutostartCommand tests do the same through the control command, which finds the service in the
 * current Platform record. The file on disk is the state they share, so edits made behind the
 * switch's back must show in isEnabled().
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "PlatformScope.hpp"
#include "StoreFixture.hpp"
#include "TemporaryDirectory.hpp"
#include "input/ControlCommandTable.hpp"
#include "input/ControlHooks.hpp"
#include "platform/linux/AutostartDesktopEntry.hpp"
#include "platform/linux/PosixTextFiles.hpp"
#include "platform/linux/XdgLoginAutostart.hpp"

namespace vistrel {
namespace {

namespace fs = std::filesystem;

TEST(AutostartExecLine, QuotesAndEscapesThePathOnlyWhereTheRulesAskForIt) {
    struct Case {
        const char* executable;
        std::optional<std::string> exec;
    };
    // Quoting and the value's own escaping are applied one after the other. For a single
    // backslash, quoting makes two and the value escaping doubles them to four. A space or an
    // apostrophe needs the quotes but no backslash, and a percent sign is doubled without quotes.
    // A path that is empty or holds a newline or tab gives no value at all.
    const Case cases[] = {
        {"/usr/bin/vistrel", "/usr/bin/vistrel --background"},
        {"/opt/my apps/vistrel", R"("/opt/my apps/vistrel" --background)"},
        // Inside quotes $ and " take a backslash, and the value's own escaping doubles it.
        {"/opt/a$b/vistrel", R"("/opt/a\\$b/vistrel" --background)"},
        {"/opt/say \"hi\"/vistrel", R"("/opt/say \\"hi\\"/vistrel" --background)"},
        {"/opt/back\\slash/vistrel", R"("/opt/back\\\\slash/vistrel" --background)"},
        {"/opt/it's/vistrel", R"("/opt/it's/vistrel" --background)"},
        // A percent sign would start a field code.
        {"/opt/100%/vistrel", "/opt/100%%/vistrel --background"},
        {"/opt/new\nline/vistrel", std::nullopt},
        {"/opt/tab\t/vistrel", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.executable);
        EXPECT_EQ(AutostartDesktopEntry::execValue(c.executable), c.exec);
    }
}

TEST(AutostartEntryState, OnlyAVisibleEnabledMainGroupStartsAtLogin) {
    struct Case {
        const char* name;
        std::string text;
        bool launches;
    };
    // The dereference relies on this plain path having a valid Exec value, since textFor() returns
    // an optional.
    const std::string written = *AutostartDesktopEntry::textFor("/usr/bin/vistrel");
    // Appending "Hidden=true" works because the written text ends with a newline and is still
    // inside its main group. Keys count only under [Desktop Entry], so the same line in an action
    // group or behind # changes nothing, and a text without the main group doesn't start the
    // program.
    const Case cases[] = {
        {"as written", written, true},
        {"hidden", written + "Hidden=true\n", false},
        {"switched off in the session settings", "[Desktop Entry]\nExec=vistrel\nX-GNOME-Autostart-enabled=false\n",
         false},
        {"spaces around the equals sign", "[Desktop Entry]\nHidden = true\n", false},
        {"hidden=false", "[Desktop Entry]\nHidden=false\n", true},
        {"the key in another group", "[Desktop Entry]\nExec=vistrel\n[Desktop Action x]\nHidden=true\n", true},
        {"commented out", "[Desktop Entry]\n# Hidden=true\n", true},
        {"no main group", "Exec=vistrel\n", false},
        {"empty file", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AutostartDesktopEntry::launchesAtLogin(c.text), c.launches);
    }
}

// The real entry in a throwaway configuration folder.
class LoginAutostartFiles : public ::testing::Test {
protected:
    // A missing file reads as empty text, because nothing can be copied from a stream that failed
    // to open.
    std::string contents() const {
        std::ifstream in(entry);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Returns the first line that begins with the key, or an empty string. Since rfind(key, 0)
    // tests position 0 alone, "Exec=" doesn't match the "TryExec=" line.
    std::string lineStarting(const std::string& key) const {
        std::istringstream lines(contents());
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind(key, 0) == 0) return line;
        }
        return {};
    }

    // The members below are built from this folder's path in the order they are declared, so the
    // folder has to stay first.
    const testing::TemporaryDirectory folder;
    const fs::path root = folder.path();
    // The autostart folder doesn't exist at the start, so the first switch-on has to create it as
    // well as the file.
    const fs::path entry = root / "autostart" / "vistrel.desktop";
    PosixTextFiles files;
    XdgLoginAutostart autostart{entry, "/usr/bin/vistrel", files};
};

TEST_F(LoginAutostartFiles, TheSwitchWritesAndRemovesTheEntryAndReadsItBackFromDisk) {
    struct Step {
        const char* what;
        std::function<void()> act;
        bool enabled;
        bool fileThere;
    };
    // The steps build on each other and can't be reordered: "on again" needs an entry that is
    // already there, and "off again" one that is already gone. The hidden entry is the case where
    // the file exists but the switch reads off, and switching on must then replace it.
    const Step steps[] = {
        {"nothing yet", [] {}, false, false},
        {"on", [&] { EXPECT_TRUE(autostart.setEnabled(true).ok()); }, true, true},
        {"on again", [&] { EXPECT_TRUE(autostart.setEnabled(true).ok()); }, true, true},
        {"deleted by hand", [&] { fs::remove(entry); }, false, false},
        {"on after the deletion", [&] { EXPECT_TRUE(autostart.setEnabled(true).ok()); }, true, true},
        {"off", [&] { EXPECT_TRUE(autostart.setEnabled(false).ok()); }, false, false},
        {"off again", [&] { EXPECT_TRUE(autostart.setEnabled(false).ok()); }, false, false},
        {"hidden by the session settings", [&] { std::ofstream(entry) << "[Desktop Entry]\nHidden=true\n"; }, false,
         true},
        {"on over the hidden entry", [&] { EXPECT_TRUE(autostart.setEnabled(true).ok()); }, true, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(autostart.isEnabled(), step.enabled);
        EXPECT_EQ(fs::exists(entry), step.fileThere);
        if (step.enabled) {
            EXPECT_EQ(lineStarting("Exec="), "Exec=/usr/bin/vistrel --background");
            EXPECT_EQ(lineStarting("TryExec="), "TryExec=/usr/bin/vistrel");
        }
    }
}

TEST_F(LoginAutostartFiles, AnEntryThatAlreadyStartsVistrelIsKeptAsTheUserEditedIt) {
    // An output stream doesn't create folders, so the parent has to exist before the entry is
    // written by hand.
    fs::create_directories(entry.parent_path());
    const std::string edited = "[Desktop Entry]\nType=Application\nName=Vistrel\nExec=env LANG=fi_FI.UTF-8 vistrel\n";
    std::ofstream(entry) << edited;
    EXPECT_TRUE(autostart.setEnabled(true).ok());
    // The Exec line differs from the one the switch would write, but the entry already starts the
    // program, so its text must stay exactly the same.
    EXPECT_EQ(contents(), edited);
}

TEST_F(LoginAutostartFiles, TheEntryValidatesAsADesktopFile) {
    // The shell returns a non-zero status when the command isn't found, and the test is then
    // skipped instead of failing.
    if (std::system("command -v desktop-file-validate >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "desktop-file-validate is not installed (scripts/setup installs it)";
    }
    // A path with a space gives the quoted form of the Exec line, so the validator judges the
    // quoting too.
    XdgLoginAutostart spaced(entry, "/opt/my apps/vistrel", files);
    ASSERT_TRUE(spaced.setEnabled(true).ok());
    EXPECT_EQ(std::system(("desktop-file-validate '" + entry.string() + "'").c_str()), 0);
}

TEST_F(LoginAutostartFiles, AFolderThatCannotBeMadeIsReportedAndNothingChanges) {
    // A regular file with the folder's name makes creating the folder fail. The temporary stream
    // closes at the end of the statement, so the file is on disk before the switch is used.
    std::ofstream(root / "autostart") << "a file where the folder should be";
    const Status change = autostart.setEnabled(true);
    ASSERT_FALSE(change.ok());
    EXPECT_NE(change.error().message.find("cannot create " + (root / "autostart").string()), std::string::npos)
        << change.error().message;
    EXPECT_FALSE(autostart.isEnabled());
    EXPECT_TRUE(fs::is_regular_file(root / "autostart"));
}

TEST_F(LoginAutostartFiles, TheDefaultEntryFollowsXdgConfigHome) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // Copied into a string because setenv() may invalidate the pointer that getenv() returned.
    const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    EXPECT_EQ(XdgLoginAutostart::defaultEntryPath(), entry);
    // A variable that was unset is removed again and not set to an empty string, so later tests in
    // this process find the environment as it was.
    if (previous) {
        ::setenv("XDG_CONFIG_HOME", previous->c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
    EXPECT_TRUE(XdgLoginAutostart::runningExecutable().is_absolute());
}

// The socket's "autostart" command on the real entry, through the platform
// record the application fills.
class AutostartCommand : public testing::StoreFixture {
protected:
    AutostartCommand() {
        makeStore();
        hooks.commands = [this]() -> StageCommands& { return commands(); };
    }

    // Runs one command and returns its reply as parsed JSON. If the reply has no text, "null" is
    // parsed in its place, so the parser still gets valid input.
    nlohmann::json run(std::vector<std::string> args) {
        return nlohmann::json::parse(runControlCommand(args, hooks).toJSONText().value_or("null"));
    }

    const testing::TemporaryDirectory folder;
    const fs::path root = folder.path();
    PosixTextFiles files;
    XdgLoginAutostart autostart{root / "autostart" / "vistrel.desktop", "/usr/bin/vistrel", files};
    ControlHooks hooks;
};

TEST_F(AutostartCommand, SwitchesFlipsAndReportsTheEntry) {
    // A copy of the current record with one service changed. The scope makes it the current one
    // until the end of the test, so the store keeps its other fakes.
    Platform withAutostart = Platform::current();
    withAutostart.loginAutostart = &autostart;
    testing::PlatformScope scope(withAutostart);
    struct Case {
        std::vector<std::string> args;
        bool enabled;
    };
    // The cases run on one entry, each starting from the state the last one left. Without a word
    // the command flips: on becomes off, then on again. "yes" comes while the entry is off and
    // leaves it off, so it neither flips nor counts as a word for on, whereas "true" does.
    const Case cases[] = {
        {{"autostart", "on"}, true}, {{"autostart"}, false}, {{"autostart"}, true},
        {{"AUTOSTART", "off"}, false}, {{"autostart", "yes"}, false}, {{"autostart", "true"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const nlohmann::json reply = run(c.args);
        EXPECT_EQ(reply["ok"], true);
        EXPECT_EQ(reply["message"], std::string("Start Vistrel at login: ") + (c.enabled ? "on" : "off"));
        EXPECT_EQ(autostart.isEnabled(), c.enabled);
    }
}

TEST_F(AutostartCommand, FailuresAndAMissingServiceAreErrors) {
    // Run before the scope below is set up, while the platform record still has no autostart
    // service.
    EXPECT_EQ(run({"autostart", "on"})["error"], "Starting at login is not available here");

    std::ofstream(root / "autostart") << "a file where the folder should be";
    Platform withAutostart = Platform::current();
    withAutostart.loginAutostart = &autostart;
    testing::PlatformScope scope(withAutostart);
    const nlohmann::json reply = run({"autostart", "on"});
    EXPECT_EQ(reply["ok"], false);
    // Just the beginning is compared, since the rest of the message depends on the temporary
    // folder's path.
    EXPECT_EQ(reply["error"].get<std::string>().rfind("Start Vistrel at login: cannot create ", 0), 0u) << reply;
}

}  // namespace
}  // namespace vistrel

// Faults around the running application rather than its stage: the X server
// dying, the session bus going away, the preferences folder turning
// read-only or full, and termination signals while a window is zoomed. Each
// check has an openbox session and an application of its own, since most of
// them leave the session broken.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.hpp"
#include "GridWindow.hpp"
#include "LoggingApp.hpp"
#include "Polling.hpp"
#include "RunningApp.hpp"
#include "TemporaryDirectory.hpp"
#include "TestDisplay.hpp"
#include "XTestSession.hpp"

namespace vistrel::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kScreenWidth = 1920;  // the test session's screen
constexpr int kScreenHeight = 1080;
const Rect kWindowRect{700, 380, 360, 240};

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ProcessFaults : public ::testing::Test {
protected:
    void SetUp() override {
        XTestSession::Options options;
        options.sessionBus = XTestSession::SessionBus::private_;
        session_ = std::make_unique<XTestSession>(options);
        ASSERT_TRUE(session_->isRunning()) << session_->error();
        display_ = std::make_unique<TestDisplay>(session_->display());
        ASSERT_TRUE(display_->isConnected());
    }

    void launch(const std::string& preferences = {}) {
        app_ = std::make_unique<RunningApp>(*session_, preferences);
        ASSERT_TRUE(app_->isRunning()) << app_->error();
    }

    std::optional<bool> stageActive() {
        const auto status = app_->status();
        return status ? std::optional<bool>(status->stageActive) : std::nullopt;
    }

    // A whole-screen stage: the zoom command magnifies the screen when no
    // window is latched.
    void raiseWholeScreenStage() {
        ASSERT_TRUE(app_->command({"zoom", "2"})) << app_->log();
        ASSERT_TRUE(waitFor([&] { return stageActive() == true; }, 15.0)) << app_->log();
    }

    // A key combination typed as a hand does ("ctrl+grave"): xdotool leaves
    // a few milliseconds between the keys, so the hot key registers as
    // pressed rather than as one burst.
    void type(const std::string& combination) {
        auto xdotool = ChildProcess::start({"xdotool", "key", combination}, session_->environment(),
                                           ChildProcess::Output::discard);
        ASSERT_TRUE(xdotool) << "xdotool is missing (run scripts/setup)";
        EXPECT_EQ(xdotool->waitForExit(10.0), 0) << "xdotool key " << combination;
    }

    std::vector<int> frameGeometry(std::uint32_t window) {
        auto frame = display_->frameOf(window);
        auto geometry = frame ? display_->outerGeometry(*frame) : std::nullopt;
        return geometry.value_or(std::vector<int>{});
    }

    std::unique_ptr<XTestSession> session_;
    std::unique_ptr<TestDisplay> display_;
    std::unique_ptr<RunningApp> app_;
};

// ---- The X server goes away ------------------------------------------------------

TEST_F(ProcessFaults, TheXServerDyingEndsVistrelWithOneLineAndLeavesNothingBehind) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(app_->command({"filter", "grayscale"}));
    ASSERT_NO_FATAL_FAILURE(raiseWholeScreenStage());
    const std::string settingsBefore = fileBytes(app_->preferencesFile());
    ASSERT_NE(settingsBefore.find("grayscale"), std::string::npos) << settingsBefore;

    const auto killed = Clock::now();
    session_->killXServer();
    const auto status = app_->waitForExit(20.0);
    std::cout << "[faults] X server killed: Vistrel ended in " << secondsSince(killed) << " s\n";
    ASSERT_TRUE(status) << "Vistrel still runs without its X server\n" << app_->log();
    EXPECT_EQ(*status, 1) << app_->log();

    const std::string log = app_->log();
    EXPECT_EQ(app_->linesHolding("[Vistrel] The connection to the X server was lost").size(), 1u) << log;
    EXPECT_TRUE(app_->linesHolding("AddressSanitizer").empty()) << log;
    EXPECT_FALSE(fs::exists(app_->socketPath())) << "the control socket's file was left behind";
    EXPECT_EQ(fileBytes(app_->preferencesFile()), settingsBefore);
    for (const auto& entry : fs::directory_iterator(app_->preferencesFile().parent_path())) {
        EXPECT_EQ(entry.path(), app_->preferencesFile()) << "a half-written file was left: " << entry.path();
    }
}

// ---- The session bus goes away ----------------------------------------------------

TEST_F(ProcessFaults, WithoutItsSessionBusTheHotkeysTheStageAndTheSocketKeepWorking) {
    ASSERT_NO_FATAL_FAILURE(launch());
    GridWindow window(*session_, {"--geometry", "360x240+700+380"});
    ASSERT_NE(window.window(), 0u);
    ASSERT_TRUE(waitFor([&] { return !frameGeometry(window.window()).empty(); }, 10.0));

    session_->stopSessionBus();
    // Whatever the bus's end makes the application do, it has done it by now.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_TRUE(app_->status()) << "the socket stopped answering when the bus went\n" << app_->log();

    display_->warpPointer(880, 500);
    display_->sync();
    display_->tap({XK_F3});
    EXPECT_TRUE(waitFor([&] { return stageActive() == true; }, 15.0)) << "F3 did not latch\n" << app_->log();
    display_->tap({XK_Escape});
    EXPECT_TRUE(waitFor([&] { return stageActive() == false; }, 10.0)) << "Escape did not end the stage";
    EXPECT_TRUE(app_->command({"filter", "amberNight"}));
    EXPECT_EQ(app_->statusField("filterMode"), "\"amberNight\"");
}

// ---- Termination signals ----------------------------------------------------------

struct SignalCase {
    const char* name;
    int signal;
    const char* engine;  // the engine setting the latch uses
};

class TerminationSignal : public ProcessFaults, public ::testing::WithParamInterface<SignalCase> {};

// The window is latched with Ctrl+`, which follows the engine setting: the
// native engine resizes the window, which must come back on the way out;
// the optical one raises the stage, which must go without a trace.
TEST_P(TerminationSignal, EndsVistrelCleanlyAndPutsTheZoomedWindowBack) {
    const SignalCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(launch(std::string(R"({"Vistrel.engineMode": ")") + c.engine + "\"}"));
    LoggingApp window(*session_, LoggingApp::Toolkit::gtk, kWindowRect, {"--grid"});
    ASSERT_NE(window.window(), 0u) << "the GTK window did not come up";
    // Where the manager put the window, once it stays there.
    std::vector<int> before;
    ASSERT_TRUE(waitFor(
        [&] {
            const auto first = frameGeometry(window.window());
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            before = frameGeometry(window.window());
            return before.size() == 4 && before == first;
        },
        10.0));
    display_->warpPointer(static_cast<int>(window.area().center().x), static_cast<int>(window.area().center().y));
    display_->sync();

    ASSERT_NO_FATAL_FAILURE(type("ctrl+grave"));
    const bool native = std::string_view(c.engine) == "nativeFrame";
    if (native) {
        ASSERT_TRUE(waitFor(
            [&] {
                const auto frame = frameGeometry(window.window());
                return frame.size() == 4 && frame[2] >= kScreenWidth - 2 && frame[3] >= kScreenHeight * 3 / 4;
            },
            15.0))
            << "Ctrl+` did not resize the window to the screen\n" << app_->log();
    } else {
        ASSERT_TRUE(waitFor([&] { return stageActive() == true; }, 15.0)) << "Ctrl+` did not latch\n" << app_->log();
    }

    const auto sent = Clock::now();
    ASSERT_EQ(::kill(app_->pid(), c.signal), 0);
    const auto status = app_->waitForExit(20.0);
    std::cout << "[faults] " << c.name << ": Vistrel ended in " << secondsSince(sent) << " s\n";
    ASSERT_TRUE(status) << c.name << " did not end Vistrel\n" << app_->log();
    EXPECT_EQ(*status, 0) << app_->log();
    EXPECT_EQ(app_->linesHolding(std::string("[Vistrel] ") + c.name + ": quitting").size(), 1u) << app_->log();
    EXPECT_FALSE(fs::exists(app_->socketPath())) << "the control socket's file was left behind";
    EXPECT_TRUE(waitFor([&] { return frameGeometry(window.window()) == before; }, 10.0))
        << "the window was not put back: " << ::testing::PrintToString(frameGeometry(window.window()));
    // Nothing of Vistrel's holds the pointer or the keyboard any more.
    EXPECT_TRUE(display_->grabPointer()) << "the pointer is still grabbed";
    display_->ungrabPointer();
    EXPECT_TRUE(display_->grabKeyboard()) << "the keyboard is still grabbed";
    display_->ungrabKeyboard();
}

const SignalCase kSignalCases[] = {
    {"SIGTERM", SIGTERM, "nativeFrame"},
    {"SIGINT", SIGINT, "nativeFrame"},
    {"SIGTERM", SIGTERM, "opticalStage"},
};

INSTANTIATE_TEST_SUITE_P(Cases, TerminationSignal, ::testing::ValuesIn(kSignalCases),
                         [](const ::testing::TestParamInfo<SignalCase>& info) {
                             return std::string(info.param.name) + "_" + info.param.engine;
                         });

// ---- The preferences folder fails ---------------------------------------------------

// A small file system of its own over the configuration folder, taken away
// again (lazily, should the application still hold a file there) at the end.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const fs::path& where) : where_(where) {
        fs::create_directories(where_);
        mounted_ = ::mount("tmpfs", where_.c_str(), "tmpfs", 0, "size=64k,mode=0700") == 0;
        if (!mounted_) error_ = std::strerror(errno);
    }
    ~SmallFileSystem() {
        if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool isMounted() const { return mounted_; }
    const std::string& error() const { return error_; }
    bool setReadOnly(bool readOnly) {
        const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
        return ::mount("tmpfs", where_.c_str(), "tmpfs", flags, "size=64k,mode=0700") == 0;
    }
    // Fills every free byte with one file; removing it frees them again.
    void fill() {
        std::ofstream filler(where_ / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) filler.flush();
    }
    void unfill() { fs::remove(where_ / "filler"); }

private:
    fs::path where_;
    bool mounted_ = false;
    std::string error_;
};

enum class FolderFault { readOnly, full };

class PreferencesFolderFault : public ProcessFaults, public ::testing::WithParamInterface<FolderFault> {};

TEST_P(PreferencesFolderFault, LosesNothingStoredReportsOnceAndTheNextWriteStoresEverything) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    ASSERT_NO_FATAL_FAILURE(launch());
    // The application writes its settings only once something first uses
    // them, so the folder can still be swapped for a small file system.
    SmallFileSystem folder(app_->home() / "config" / "vistrel");
    ASSERT_TRUE(folder.isMounted()) << folder.error();
    ASSERT_TRUE(app_->command({"filter", "grayscale"}));
    const std::string stored = fileBytes(app_->preferencesFile());
    ASSERT_NE(stored.find("grayscale"), std::string::npos) << stored;

    const bool readOnly = GetParam() == FolderFault::readOnly;
    if (readOnly) {
        ASSERT_TRUE(folder.setReadOnly(true)) << std::strerror(errno);
    } else {
        folder.fill();
    }
    EXPECT_TRUE(app_->command({"filter", "amberNight"}));
    EXPECT_TRUE(app_->command({"halo", "on"}));
    EXPECT_TRUE(app_->command({"chrome", "off"}));
    EXPECT_EQ(app_->statusField("filterMode"), "\"amberNight\"") << "the setting itself must still change";
    EXPECT_EQ(fileBytes(app_->preferencesFile()), stored) << "what was stored before is gone";
    EXPECT_EQ(app_->linesHolding("[Vistrel] Preferences: cannot save").size(), 1u) << app_->log();

    if (readOnly) {
        ASSERT_TRUE(folder.setReadOnly(false)) << std::strerror(errno);
    } else {
        folder.unfill();
    }
    EXPECT_TRUE(app_->command({"pan", "edgePush"}));
    const std::string now = fileBytes(app_->preferencesFile());
    for (const char* expected : {"amberNight", "edgePush"}) {
        EXPECT_NE(now.find(expected), std::string::npos) << expected << " in " << now;
    }
    EXPECT_NE(now.find("\"Vistrel.cursorHalo\": true"), std::string::npos) << now;
    EXPECT_NE(now.find("\"Vistrel.showStageChrome\": false"), std::string::npos) << now;
    for (const auto& entry : fs::directory_iterator(app_->preferencesFile().parent_path())) {
        EXPECT_EQ(entry.path(), app_->preferencesFile()) << "a half-written file was left: " << entry.path();
    }
    // The stage works as before.
    ASSERT_NO_FATAL_FAILURE(raiseWholeScreenStage());
    EXPECT_TRUE(app_->command({"restore"}));
    EXPECT_TRUE(waitFor([&] { return stageActive() == false; }, 10.0));
}

INSTANTIATE_TEST_SUITE_P(Faults, PreferencesFolderFault, ::testing::Values(FolderFault::readOnly, FolderFault::full),
                         [](const ::testing::TestParamInfo<FolderFault>& info) {
                             return info.param == FolderFault::readOnly ? std::string("read_only")
                                                                        : std::string("full");
                         });

}  // namespace
}  // namespace vistrel::testing

// The application's launch on a real X session with a session bus and a tray
// host: single instance, the hand-over of a second launch, the controls
// window on request, the launch order and the store's late creation.
#include <gtest/gtest.h>

#include <signal.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ChildProcess.hpp"
#include "SpeechDispatcherServer.hpp"
#include "TemporaryDirectory.hpp"
#include "ThreadMainQueue.hpp"
#include "XTestSession.hpp"
#include "platform/WindowListEntry.hpp"
#include "x11/X11Desktop.hpp"
#include "x11/X11WindowList.hpp"

namespace vistrel {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using testing::TemporaryDirectory;
using testing::ThreadMainQueue;
using testing::XTestSession;

constexpr const char* kReadyPrefix = "[Vistrel] Control socket listening on ";
constexpr const char* kControlsTitle = "Vistrel Controls";
constexpr double kLaunchTimeout = 20.0;

// Polls until the condition holds or the time-out passes.
bool waitFor(const std::function<bool()>& condition, double timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return true;
}

// Whether some client owns the selection, such as the tray host's.
bool selectionOwned(const std::string& display, const std::string& selection) {
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    bool owned = false;
    auto atomCookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(selection.size()), selection.c_str());
    if (auto* atom = xcb_intern_atom_reply(connection, atomCookie, nullptr)) {
        if (auto* owner = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom),
                                                        nullptr)) {
            owned = owner->owner != XCB_NONE;
            free(owner);
        }
        free(atom);
    }
    xcb_disconnect(connection);
    return owned;
}

class AppLaunch : public ::testing::Test {
protected:
    enum class Bus { session, none };

    // The speech tests below write their own speech settings over this.
    AppLaunch() { testing::SpeechDispatcherServer::refuseStartOnDemand(home.path() / "config"); }

    // Starts the X session (with or without a bus) and the tray host.
    void startSession(Bus bus) {
        XTestSession::Options options;
        options.sessionBus = bus == Bus::session ? XTestSession::SessionBus::private_ : XTestSession::SessionBus::none;
        session = std::make_unique<XTestSession>(options);
        ASSERT_TRUE(session->isRunning()) << session->error();
        tray = ChildProcess::start({"trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request",
                                    "--height", "24", "--SetDockType", "true"},
                                   session->environment(), ChildProcess::Output::discard);
        ASSERT_TRUE(tray) << "trayer is not installed (run scripts/setup)";
        const std::string trayScreen = "_NET_SYSTEM_TRAY_S0";
        ASSERT_TRUE(waitFor([&] { return selectionOwned(session->display(), trayScreen); }, 10.0))
            << "the tray host did not come up";
        desktop = x11::X11Desktop::open(queue, session->display());
        ASSERT_TRUE(desktop);
        noBus = bus == Bus::none;
    }

    std::vector<std::string> environment() const {
        std::vector<std::string> env = session->environment();
        env.push_back("HOME=" + home.path().string());
        env.push_back("XDG_CONFIG_HOME=" + (home.path() / "config").string());
        env.push_back("XDG_RUNTIME_DIR=" + runtime.path().string());
        env.push_back("VISTREL_SOCKET=" + socketPath());
        // An address nobody listens on: no bus, and no automatic launch of one.
        if (noBus) env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + (runtime.path() / "no-bus").string());
        return env;
    }
    std::string socketPath() const { return (runtime.path() / "control.sock").string(); }
    // The user's Speech Dispatcher configuration in this test's home, its
    // logs under home/speech-log.
    void writeSpeechSettings(const std::vector<std::string>& settings) const {
        testing::SpeechDispatcherServer::writeUserFiles(home.path() / "config", home.path(),
                                                        home.path() / "speech-log", settings);
    }
    std::string speechServerLog() const {
        const fs::path path = home.path() / "speech-log" / "speech-dispatcher.log";
        return fs::exists(path) ? testing::readFileBytes(path) : std::string();
    }
    // Reads the first instance's output on past its launch until a line
    // starts with the prefix. False on time-out.
    bool waitForLine(const std::string& prefix, double seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!lineIndex(prefix) && std::chrono::steady_clock::now() < deadline) {
            if (auto line = first->readLine(0.5)) firstLog.push_back(*line);
        }
        return lineIndex(prefix).has_value();
    }
    fs::path preferencesFile() const { return home.path() / "config" / "vistrel" / "preferences.json"; }

    std::optional<ChildProcess> launch(std::vector<std::string> arguments = {}) {
        arguments.insert(arguments.begin(), VISTREL_APP_PATH);
        return ChildProcess::start(arguments, environment(), ChildProcess::Output::pipe);
    }

    // Starts the first instance and collects its output up to the end of
    // the launch sequence.
    void launchFirst(std::vector<std::string> arguments = {}) {
        first = launch(std::move(arguments));
        ASSERT_TRUE(first);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kLaunchTimeout);
        while (std::chrono::steady_clock::now() < deadline) {
            auto line = first->readLine(1.0);
            if (!line) {
                ASSERT_FALSE(first->hasExited()) << "Vistrel ended during its launch:\n" << log();
                continue;
            }
            firstLog.push_back(*line);
            if (line->rfind(kReadyPrefix, 0) == 0) return;
        }
        FAIL() << "the launch did not finish:\n" << log();
    }

    // Runs a further launch to its end; its exit status.
    std::optional<int> launchAgain(std::vector<std::string> arguments = {}) {
        auto second = launch(std::move(arguments));
        if (!second) return std::nullopt;
        return second->waitForExit(kLaunchTimeout);
    }

    // Runs vistrelctl against the first instance: its exit status and reply.
    std::pair<std::optional<int>, std::string> control(const std::vector<std::string>& arguments) const {
        std::vector<std::string> argv{VISTRELCTL_PATH, "--socket", socketPath()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        auto client = ChildProcess::start(argv, environment(), ChildProcess::Output::pipe);
        if (!client) return {std::nullopt, "vistrelctl could not be started"};
        std::string reply;
        while (auto line = client->readLine(10.0)) reply += *line + "\n";
        return {client->waitForExit(10.0), reply};
    }

    std::string log() const {
        std::string text;
        for (const auto& line : firstLog) text += line + "\n";
        return text;
    }
    // Index of the first log line starting with the prefix; absent when none does.
    std::optional<std::size_t> lineIndex(const std::string& prefix) const {
        for (std::size_t i = 0; i < firstLog.size(); ++i) {
            if (firstLog[i].rfind(prefix, 0) == 0) return i;
        }
        return std::nullopt;
    }

    // The managed windows titled "Vistrel Controls" that belong to the first instance.
    std::vector<WindowListEntry> controlsWindows() const {
        std::vector<WindowListEntry> found;
        for (const auto& entry : desktop->windows().onScreenWindows()) {
            if (entry.windowName == kControlsTitle && entry.ownerPID == first->pid()) found.push_back(entry);
        }
        return found;
    }
    bool showsControls() const { return !controlsWindows().empty(); }

    bool busNameOwned() const {
        auto query = ChildProcess::start({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                          "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                                          "string:com.ostrand.vistrel"},
                                         session->environment(), ChildProcess::Output::pipe);
        if (!query) return false;
        bool owned = false;
        while (auto line = query->readLine(5.0)) owned = owned || line->find("boolean true") != std::string::npos;
        return owned;
    }

    TemporaryDirectory home;
    TemporaryDirectory runtime;
    ThreadMainQueue queue;
    std::unique_ptr<XTestSession> session;
    std::optional<ChildProcess> tray;
    std::unique_ptr<x11::X11Desktop> desktop;
    bool noBus = false;
    std::optional<ChildProcess> first;
    std::vector<std::string> firstLog;
};

TEST_F(AppLaunch, FirstInstanceTakesTheBusNameAndLaunchesInOrder) {
    // A legacy automation configuration that claims F3, so the repair has
    // something to report between the instance check and the hotkeys.
    home.write(".hammerspoon/space-latch.lua",
               "local TRIGGER_KEY = \"f3\"\n"
               "local TRIGGER_MODS = {}\n"
               "hs.hotkey.bind(TRIGGER_MODS, TRIGGER_KEY, latch)\n");
    home.write(".hammerspoon/init.lua", "require(\"space-latch\").start()\n");
    ASSERT_NO_FATAL_FAILURE(startSession(Bus::session));
    ASSERT_NO_FATAL_FAILURE(launchFirst());

    EXPECT_TRUE(busNameOwned());
    const std::vector<std::string> order = {
        "[Vistrel] Running as com.ostrand.vistrel on the session bus",
        "[Vistrel] Auto-healed legacy ~/.hammerspoon F3 Space Latch config",
        "[Vistrel] Hotkey ID=1 Ctrl+` -> status=0",
        "[Vistrel] Hotkey ID=11 F3 -> status=0",
        "[Vistrel] Hotkey ID=13 Alt+F3 -> status=0",
        kReadyPrefix,
    };
    std::optional<std::size_t> previous;
    for (const auto& expected : order) {
        const auto index = lineIndex(expected);
        ASSERT_TRUE(index) << "missing \"" << expected << "\" in:\n" << log();
        if (previous) {
            EXPECT_GT(*index, *previous) << "\"" << expected << "\" out of order in:\n" << log();
        }
        previous = index;
    }
    EXPECT_EQ(firstLog.back(), kReadyPrefix + socketPath());
    EXPECT_FALSE(lineIndex("[Vistrel] No system tray")) << log();
    EXPECT_FALSE(lineIndex("[Vistrel] No D-Bus")) << log();
    EXPECT_FALSE(showsControls()) << "nothing is shown at a plain launch";
}

TEST_F(AppLaunch, SecondLaunchInTheBackgroundExitsWithZeroAndLeavesTheFirstAsItWas) {
    ASSERT_NO_FATAL_FAILURE(startSession(Bus::session));
    ASSERT_NO_FATAL_FAILURE(launchFirst());
    EXPECT_EQ(launchAgain({"--background"}), 0);
    EXPECT_FALSE(first->hasExited());
    EXPECT_TRUE(busNameOwned());
    queue.runFor(0.5);
    EXPECT_FALSE(showsControls());
}

// Started again from the application menu, as a person brings back a
// program that has no window to click.
TEST_F(AppLaunch, APlainSecondLaunchShowsTheFirstInstancesControlsWindow) {
    ASSERT_NO_FATAL_FAILURE(startSession(Bus::session));
    ASSERT_NO_FATAL_FAILURE(launchFirst());
    EXPECT_EQ(launchAgain(), 0);
    ASSERT_TRUE(waitFor([&] { return showsControls(); }, 10.0));
    const auto windows = controlsWindows();
    ASSERT_EQ(windows.size(), 1u);
    ASSERT_TRUE(windows[0].bounds);
    // The window manager's frame adds to the 480 x 700 content.
    EXPECT_GE(windows[0].bounds->size.width, 480);
    EXPECT_GE(windows[0].bounds->size.height, 700);
    const auto number = windows[0].windowNumber;

    // Asked again, the same window comes back rather than a second one.
    EXPECT_EQ(launchAgain({"--open-window"}), 0);
    queue.runFor(0.5);
    ASSERT_EQ(controlsWindows().size(), 1u);
    EXPECT_EQ(controlsWindows()[0].windowNumber, number);
    EXPECT_FALSE(first->hasExited());
}

TEST_F(AppLaunch, FirstLaunchWithOpenWindowShowsTheControlsWindowAtTheEnd) {
    ASSERT_NO_FATAL_FAILURE(startSession(Bus::session));
    ASSERT_NO_FATAL_FAILURE(launchFirst({"--open-window"}));
    EXPECT_TRUE(waitFor([&] { return showsControls(); }, 10.0));
}

// The entry the socket writes starts this very program quietly, as the
// session does at login; turned off, it is gone.
TEST_F(AppLaunch, StartAtLoginWritesAnEntryThatStartsThisProgramInTheBackground) {
    ASSERT_NO_FATAL_FAILURE(startSession(Bus::session));
    ASSERT_NO_FATAL_FAILURE(launchFirst());
    const fs::path entry = home.path() / "config" / "autostart" / "vistrel.desktop";

    const auto [onStatus, onReply] = control({"autostart", "on"});
    EXPECT_EQ(onStatus, 0) << onReply;
    EXPECT_NE(onReply.find("Start Vistrel at login: on"), std::string::npos) << onReply;
    ASSERT_TRUE(fs::exists(entry));
    std::string exec;
    std::istringstream lines(testing::readFileBytes(entry));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Exec=", 0) == 0) exec = line.substr(5);
    }
    EXPECT_EQ(exec, fs::canonical(VISTREL_APP_PATH).string() + " --background");

    // What the session runs at login, while Vistrel already runs: a quiet second launch.
    auto atLogin = ChildProcess::start({"sh", "-c", exec}, environment(), ChildProcess::Output::discard);
    ASSERT_TRUE(atLogin);
    EXPECT_EQ(atLogin->waitForExit(kLaunchTimeout), 0);
    queue.runFor(0.5);
    EXPECT_FALSE(showsControls());
    EXPECT_FALSE(first->hasExited());

    const auto [offStatus, offReply] = control({"autostart", "off"});
    EXPECT_EQ(offStatus, 0) << offReply;
    EXPECT_FALSE(fs::exists(entry));
}

TEST_F(AppLaunch, TheLaunchLeavesTheSettingsStoreUnbuiltUntilItsFirstUse) {
    ASSERT_NO_FATAL_FAILURE(startSession(Bus::session));
    ASSERT_NO_FATAL_FAILURE(launchFirst());
    // Building the store writes the settings that load unconditionally, so
    // the file's absence shows the store does not exist. The F3 retries of
    // the launch come and go in this time.
    queue.runFor(3.0);
    EXPECT_FALSE(fs::exists(preferencesFile()));

    const auto [exitStatus, reply] = control({"status"});
    EXPECT_EQ(exitStatus, 0) << reply;
    EXPECT_NE(reply.find("\"statusLine\""), std::string::npos) << reply;
    ASSERT_TRUE(fs::exists(preferencesFile()));
    EXPECT_NE(testing::readFileBytes(preferencesFile()).find("Vistrel.showToastNotifications"), std::string::npos);
}

// The user's Speech Dispatcher is started on demand and speaks with their
// settings; the status reply names it.
TEST_F(AppLaunch, SpeechGoesThroughTheUsersSpeechDispatcherStartedOnDemand) {
    writeSpeechSettings({"DefaultRate 20", "DefaultVoiceType \"FEMALE2\""});
    ASSERT_NO_FATAL_FAILURE(startSession(Bus::session));
    ASSERT_NO_FATAL_FAILURE(launchFirst());
    EXPECT_FALSE(testing::SpeechDispatcherServer::spawnedServerPid(runtime.path()))
        << "a server was started before anything was said";

    const auto [statusExit, status] = control({"status"});
    EXPECT_EQ(statusExit, 0) << status;
    EXPECT_NE(status.find("\"speechOutput\": \"Speech Dispatcher\""), std::string::npos) << status;
    EXPECT_TRUE(waitForLine("[Vistrel] Speech goes through Speech Dispatcher", 5.0)) << log();

    // Reading under the pointer ends in speech, whatever is found there.
    const auto [speakExit, spoken] = control({"speak"});
    EXPECT_EQ(speakExit, 0) << spoken;
    EXPECT_TRUE(waitFor([&] { return !testing::SpeechDispatcherServer::settingsSentWith(speechServerLog(), "").empty(); },
                        30.0))
        << "nothing reached the speech server";
    const auto settings = testing::SpeechDispatcherServer::settingsSentWith(speechServerLog(), "");
    EXPECT_EQ(settings.count("rate") ? settings.at("rate") : "", "20");
    EXPECT_EQ(settings.count("voice") ? settings.at("voice") : "", "female2");

    first->stop();
    first.reset();
    if (auto server = testing::SpeechDispatcherServer::spawnedServerPid(runtime.path())) ::kill(*server, SIGKILL);
}

// Where the user's configuration keeps the server from starting, espeak-ng
// speaks, and the status reply says so.
TEST_F(AppLaunch, WithoutASpeechServerEspeakNgSpeaksAndTheStatusSaysSo) {
    writeSpeechSettings({"DisableAutoSpawn"});
    ASSERT_NO_FATAL_FAILURE(startSession(Bus::session));
    ASSERT_NO_FATAL_FAILURE(launchFirst());
    const auto [statusExit, status] = control({"status"});
    EXPECT_EQ(statusExit, 0) << status;
    EXPECT_NE(status.find("\"speechOutput\": \"espeak-ng\""), std::string::npos) << status;
    EXPECT_TRUE(waitForLine("[Vistrel] Speech Dispatcher is not available", 5.0)) << log();
    EXPECT_FALSE(fs::exists(runtime.path() / "speech-dispatcher" / "speechd.sock")) << "a server was started";
}

TEST_F(AppLaunch, WithoutASessionBusTheLockFileAndTheSocketCarryTheInstance) {
    ASSERT_NO_FATAL_FAILURE(startSession(Bus::none));
    ASSERT_NO_FATAL_FAILURE(launchFirst());
    const auto said = lineIndex("[Vistrel] No D-Bus session bus");
    ASSERT_TRUE(said) << log();
    EXPECT_NE(firstLog[*said].find((runtime.path() / "vistrel.lock").string()), std::string::npos) << log();
    EXPECT_LT(*said, *lineIndex(kReadyPrefix));

    EXPECT_EQ(launchAgain({"--background"}), 0);
    EXPECT_FALSE(first->hasExited());
    EXPECT_FALSE(showsControls());
    EXPECT_EQ(launchAgain(), 0);
    EXPECT_TRUE(waitFor([&] { return showsControls(); }, 10.0));
    EXPECT_FALSE(first->hasExited());
}

TEST_F(AppLaunch, AFirstInstanceThatDiedLeavesNothingThatBlocksTheNextLaunch) {
    ASSERT_NO_FATAL_FAILURE(startSession(Bus::none));
    ASSERT_NO_FATAL_FAILURE(launchFirst());
    ::kill(first->pid(), SIGKILL);
    ASSERT_TRUE(first->waitForExit(10.0));
    firstLog.clear();
    ASSERT_NO_FATAL_FAILURE(launchFirst());
    EXPECT_FALSE(first->hasExited());
}

}  // namespace
}  // namespace vistrel

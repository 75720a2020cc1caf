// vistrel: the screen magnifier in the system tray.
//
//   vistrel [--open-window] [--background]
//   vistrel --help | --version
//
// main only wires: it opens the desktop, installs the real platform record,
// tells the store how to build its stage when something first needs it, and
// hands over to the delegate's launch sequence.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/LaunchOptions.hpp"
#include "app/TrayIconArt.hpp"
#include "controls/ControlsWindow.hpp"
#include "app/VistrelAppDelegate.hpp"
#include "input/VistrelIPCServer.hpp"
#include "model/VistrelStore.hpp"
#include "orchestration/LiveStageWiring.hpp"
#include "orchestration/VistrelCore.hpp"
#include "platform/Platform.hpp"
#include "orchestration/KeyboardFollowing.hpp"
#include "orchestration/ValueAnnouncing.hpp"
#include "platform/linux/AtspiConnection.hpp"
#include "platform/linux/AtspiElementReader.hpp"
#include "platform/linux/AtspiFocusWatcher.hpp"
#include "platform/linux/CurlHttpsFetcher.hpp"
#include "platform/linux/LargeBlockRelease.hpp"
#include "platform/linux/LinuxSpeechOutput.hpp"
#include "platform/linux/LinuxSystemInfo.hpp"
#include "platform/linux/PosixProcessLauncher.hpp"
#include "platform/linux/PosixTextFiles.hpp"
#include "platform/linux/PreferencesFile.hpp"
#include "platform/linux/ProcRunningApplications.hpp"
#include "platform/linux/SpokenLogSpeechEngine.hpp"
#include "platform/linux/TesseractTextRecognizer.hpp"
#include "platform/linux/XdgLoginAutostart.hpp"
#include "platform/qt/QtAccessibilityBus.hpp"
#include "platform/qt/QtBoxSelectionPanelFactory.hpp"
#include "platform/qt/QtClipboard.hpp"
#include "platform/qt/QtDisplayLossWatch.hpp"
#include "controls/QtCornerPillHost.hpp"
#include "platform/qt/QtInstanceChannel.hpp"
#include "platform/qt/QtMainQueue.hpp"
#include "platform/qt/QtTerminationSignals.hpp"
#include "platform/qt/QtToastPanelFactory.hpp"
#include "platform/qt/QtUrlOpener.hpp"
#include "services/ProductServices.hpp"
#include "speech/ScreenReadingHooks.hpp"
#include "speech/ScreenValueReader.hpp"
#include "x11/X11Desktop.hpp"
#include "x11/X11StagePanelFactory.hpp"

namespace {

using namespace vistrel;

// Ends the process the way the tray menu's Quit does: the stage has already
// been put away, and nothing else is torn down but the control socket's
// file, which would otherwise make scripts think Vistrel still runs. The
// process-wide services (hotkeys, monitors) live until the very end by
// design, and running their destructors after the desktop connection is gone
// would only risk touching freed backends.
[[noreturn]] void terminate(int status, VistrelIPCServer& socket) {
    socket.stop();
    std::cout.flush();
    std::fflush(nullptr);
    std::_Exit(status);
}

// The process-wide control socket, at its usual path unless VISTREL_SOCKET
// names another one: separate X sessions of one user (and the tests, which
// run many) each need their own.
VistrelIPCServer& controlSocket() {
    const QByteArray path = qgetenv("VISTREL_SOCKET");
    if (path.isEmpty()) return VistrelIPCServer::shared();
    VistrelIPCServer::Options options;
    options.socketPath = path.toStdString();
    // Never destroyed, like the shared server it stands in for.
    static auto* server = new VistrelIPCServer(options);
    return *server;
}

std::filesystem::path preferencesPath() {
    if (auto path = PreferencesFile::defaultPath()) return *path;
    // No home and no XDG_CONFIG_HOME: settings last for this session only.
    return std::filesystem::temp_directory_path() / "vistrel" / "preferences.json";
}

}  // namespace

int main(int argc, char** argv) {
    const LaunchOptions options = LaunchOptions::fromArguments(std::vector<std::string>(argv + 1, argv + argc));
    // Answered before any display is needed, so they work on a bare console
    // and in a package check alike. Status 2 is the usual one for a bad command line.
    if (options.unknownArgument) {
        std::cerr << LaunchOptions::unknownArgumentText(*options.unknownArgument) << std::endl;
        return 2;
    }
    if (options.request == LaunchOptions::Request::help) {
        std::cout << LaunchOptions::usageText();
        return 0;
    }
    if (options.request == LaunchOptions::Request::version) {
        std::cout << LaunchOptions::versionText() << std::endl;
        return 0;
    }

    releaseLargeBlocksWhenFreed();

    // Every part of Vistrel speaks X11; under a Wayland session it runs
    // through XWayland, so Qt must not pick its Wayland backend.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::cout << "[Vistrel] No X display: DISPLAY is not set. Start Vistrel inside an X11 session "
                     "(or run scripts/run, which starts a demo session)"
                  << std::endl;
        return 1;
    }

    // The X authority library builds its default file name in a static
    // buffer, unguarded; with the name in the environment it never touches
    // that buffer, so the connections Vistrel's threads open at the same
    // time (the accessibility reader's among them) cannot race on it.
    if (qEnvironmentVariableIsEmpty("XAUTHORITY") && !qEnvironmentVariableIsEmpty("HOME")) {
        qputenv("XAUTHORITY", qgetenv("HOME") + "/.Xauthority");
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vistrel"));
    QApplication::setDesktopFileName(QStringLiteral("vistrel"));
    QApplication::setWindowIcon(TrayIconArt::applicationIcon());

    QtMainQueue mainQueue;
    const std::unique_ptr<x11::X11Desktop> desktop = x11::X11Desktop::open(mainQueue);
    if (!desktop) {
        std::cout << "[Vistrel] Cannot open the X display " << qgetenv("DISPLAY").toStdString() << std::endl;
        return 1;
    }

    PreferencesFile preferences(preferencesPath());
    CurlHttpsFetcher httpsFetcher(mainQueue);
    PosixProcessLauncher processLauncher;
    ProcRunningApplications runningApplications;
    LinuxSystemInfo systemInfo;
    PosixTextFiles textFiles;
    qt::QtToastPanelFactory toastPanels;
    qt::QtBoxSelectionPanelFactory boxSelectionPanels;
    qt::QtClipboard clipboard;
    qt::QtUrlOpener urlOpener;
    // The user's Speech Dispatcher when there is one, else espeak-ng.
    LinuxSpeechOutput speech({});
    AtspiConnection accessibilityConnection;
    AtspiElementReader accessibleElements(accessibilityConnection);
    AtspiFocusWatcher keyboardFocus(accessibilityConnection);
    TesseractTextRecognizer textRecognizer;
    qt::QtAccessibilityBus accessibilityBus;
    // The autostart entry starts this very program, wherever it was installed.
    std::optional<XdgLoginAutostart> loginAutostart;
    if (auto entry = XdgLoginAutostart::defaultEntryPath()) {
        loginAutostart.emplace(*entry, XdgLoginAutostart::runningExecutable(), textFiles);
    }

    Platform platform = desktop->platform();
    platform.preferences = &preferences;
    platform.httpsFetcher = &httpsFetcher;
    platform.processLauncher = &processLauncher;
    platform.runningApplications = &runningApplications;
    platform.systemInfo = &systemInfo;
    platform.textFiles = &textFiles;
    platform.toastPanels = &toastPanels;
    platform.boxSelectionPanels = &boxSelectionPanels;
    platform.clipboard = &clipboard;
    platform.urlOpener = &urlOpener;
    // Tests of the whole application hear what it says through this file.
    std::optional<SpokenLogSpeechEngine> spokenLog;
    if (const char* path = std::getenv(SpokenLogSpeechEngine::environmentVariable); path && *path) {
        spokenLog.emplace(speech, path);
    }
    platform.speech = spokenLog ? static_cast<SpeechEngine*>(&*spokenLog) : &speech;
    platform.accessibleElements = &accessibleElements;
    platform.textRecognizer = &textRecognizer;
    platform.accessibilityBus = &accessibilityBus;
    platform.loginAutostart = loginAutostart ? &*loginAutostart : nullptr;
    Platform::install(platform);

    // The core is built by whichever surface needs it first, not here.
    VistrelCore::configureShared([] { return makeLiveStage(Platform::current()); });
    // The stage follows the keyboard once the core exists; it is built on first use.
    KeyboardFollowing keyboardFollowing(keyboardFocus, mainQueue, platform.motion);
    VistrelCore::whenShared([&keyboardFollowing](VistrelCore& core) { keyboardFollowing.attach(core.commands()); });
    // A control's value is spoken while it is dragged on the stage.
    ScreenValueReader valueReader;
    ValueAnnouncing valueAnnouncing(valueReader, mainQueue);
    VistrelCore::whenShared([&valueAnnouncing](VistrelCore& core) { valueAnnouncing.attach(core.commands()); });
    // The corner pill's buttons live in the stage's own pill window. The hook
    // only runs while a stage starts, when the core already exists.
    std::unique_ptr<qt::QtCornerPillHost> pillHost;
    desktop->stagePanels().setCornerPillContentHook([&pillHost](xcb_window_t window, Size size) {
        if (!pillHost) pillHost = std::make_unique<qt::QtCornerPillHost>(VistrelCore::shared().commands());
        pillHost->embed(window, size);
    });

    VistrelIPCServer& socket = controlSocket();
    // Without its X server there is nothing left to magnify or restore.
    qt::QtDisplayLossWatch displayLoss([&socket] {
        std::cout << "[Vistrel] The connection to the X server was lost (the server ended or the session closed); "
                     "Vistrel quits"
                  << std::endl;
        socket.removeSocketFile();
    });

    QtInstanceChannel::Options channelOptions;
    channelOptions.socketPath = socket.sockPath();
    QtInstanceChannel instanceChannel(channelOptions);
    VistrelAppDelegate::Services services;
    services.instanceChannel = &instanceChannel;
    services.controlSocket = &socket;
    // The speech hotkeys, the socket's "speak" commands and the menu all read
    // the screen through the one shared reader.
    installScreenReadingHooks(services.hooks);
    // The controls window is the store's first user when it opens first. Its
    // reading buttons read through the same hooks as the hot keys.
    services.makeStudioWindow = [hooks = services.hooks] {
        return std::make_unique<controls::ControlsWindow>(VistrelCore::shared().commands(), ProductServices::shared(),
                                                          controls::ControlsActions::fromHooks(hooks));
    };
    VistrelAppDelegate delegate(options, std::move(services));
    if (delegate.applicationDidFinishLaunching() == VistrelAppDelegate::LaunchOutcome::handedOver) {
        terminate(0, socket);
    }
    qt::QtTerminationSignals terminationSignals(
        [&delegate](std::string_view signalName) { delegate.quitOnSignal(signalName); });

    terminate(QApplication::exec(), socket);
}

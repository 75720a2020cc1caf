#pragma once

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

#include "app/LaunchOptions.hpp"
#include "app/TrayMenuAction.hpp"
#include "input/ControlHooks.hpp"

class QMenu;
class QWidget;

namespace vistrel {

class QtInstanceChannel;
class VistrelIPCServer;

// The application shell: the launch sequence, the tray item and its menu,
// and the controls window's host. It wires the process-wide services
// together and forwards every choice to the store; it decides nothing itself.
// Main thread only.
class VistrelAppDelegate final : public QObject {
    Q_OBJECT

public:
    using StudioWindowFactory = std::function<std::unique_ptr<QWidget>()>;

    enum class LaunchOutcome {
        running,       // this process is the instance; enter the event loop
        handedOver,    // another instance runs; exit with status 0
    };

    struct Services {
        QtInstanceChannel* instanceChannel = nullptr;
        // The control socket to start; null: VistrelIPCServer::shared().
        VistrelIPCServer* controlSocket = nullptr;
        // What the hotkeys, the socket and the menu act on besides the store
        // (screen reading). The window members are filled in by the delegate.
        ControlHooks hooks;
        // Builds the controls window's content; empty: a bare window.
        StudioWindowFactory makeStudioWindow;
    };

    // How long quitting waits for natively zoomed windows to settle back.
    static constexpr std::chrono::seconds kQuitSettleLimit{4};
    static constexpr int kStudioWidth = 480;
    static constexpr int kStudioHeight = 700;
    static constexpr const char* kStudioTitle = "Vistrel Controls";
    static constexpr const char* kTooltip = "Vistrel (F3 Zoom \u00B7 Alt+F3 Box-Zoom \u00B7 Alt+Scroll Scale)";

    VistrelAppDelegate(LaunchOptions options, Services services);
    ~VistrelAppDelegate() override;

    // The delegate of the running application, once launched; null before
    // launch and after the delegate is gone.
    static VistrelAppDelegate* shared();

    LaunchOutcome applicationDidFinishLaunching();

    void statusBarClicked();
    void showStudioWindow();
    void closeStudioWindow();
    // A termination signal (SIGTERM, SIGINT): as the menu's Quit, the stage
    // is put away (a resized window restored) before the event loop ends.
    void quitOnSignal(std::string_view signalName);

    QSystemTrayIcon* statusItem() const { return statusItem_.get(); }
    QWidget* studioWindow() const { return studioWindow_.get(); }

private:
    // Sizes and places the controls window within the primary screen's available area.
    void fitStudioWindowToScreen();
    void createStatusItem();
    void startControlSurfaces();
    void perform(TrayMenuAction action);
    void quit();
    // The hooks the hotkeys, the socket and the menu share, with the
    // window members bound to this delegate (weakly).
    ControlHooks controlHooks() const;

    static QPointer<VistrelAppDelegate>& sharedPointer();

    LaunchOptions options_;
    Services services_;
    std::unique_ptr<QSystemTrayIcon> statusItem_;
    std::unique_ptr<QWidget> studioWindow_;
    // The menu lives from one click to the next, so it outlasts its own
    // popup; a new click replaces it.
    std::unique_ptr<QMenu> menu_;
};

}  // namespace vistrel

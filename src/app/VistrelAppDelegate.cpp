#include "app/VistrelAppDelegate.hpp"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <iostream>

#include "app/TrayIconArt.hpp"
#include "app/TrayMenuDispatcher.hpp"
#include "app/TrayMenuModel.hpp"
#include "app/TrayQMenu.hpp"
#include "geometry/WindowFit.hpp"
#include "input/GlobalHotKeys.hpp"
#include "input/HotKeyDispatcher.hpp"
#include "input/VistrelIPCServer.hpp"
#include "model/VistrelStore.hpp"
#include "orchestration/StageCommands.hpp"
#include "orchestration/VistrelCore.hpp"
#include "platform/qt/QtInstanceChannel.hpp"

namespace vistrel {

VistrelAppDelegate::VistrelAppDelegate(LaunchOptions options, Services services)
    : options_(options), services_(std::move(services)) {}

VistrelAppDelegate::~VistrelAppDelegate() = default;

QPointer<VistrelAppDelegate>& VistrelAppDelegate::sharedPointer() {
    static QPointer<VistrelAppDelegate> pointer;
    return pointer;
}

VistrelAppDelegate* VistrelAppDelegate::shared() { return sharedPointer().data(); }

VistrelAppDelegate::LaunchOutcome VistrelAppDelegate::applicationDidFinishLaunching() {
    QtInstanceChannel* channel = services_.instanceChannel;

    // 1. One instance per login: a later launch hands over and leaves. On
    // Linux, starting an application that already runs (from the menu, a
    // launcher) is how one brings it back, so any launch but a background
    // one (a session's autostart) shows the running copy's controls.
    if (channel && channel->claim() == QtInstanceChannel::Claim::anotherInstanceRuns) {
        if (!options_.background) {
            const bool delivered = channel->requestReopen();
            std::cout << "[Vistrel] Vistrel is already running; "
                      << (delivered ? "asked it to show its controls window"
                                    : "could not reach it to show its controls window")
                      << std::endl;
        } else {
            std::cout << "[Vistrel] Vistrel is already running; this background launch exits" << std::endl;
        }
        return LaunchOutcome::handedOver;
    }
    if (channel && channel->transport() == QtInstanceChannel::Transport::sessionBus) {
        std::cout << "[Vistrel] Running as com.ostrand.vistrel on the session bus" << std::endl;
    }

    // 2. A later launch asks for the controls window.
    if (channel) {
        QPointer<VistrelAppDelegate> weak(this);
        channel->observeReopen([weak] {
            if (weak) weak->showStudioWindow();
        });
    }

    // 3. The control socket reaches the delegate through shared().
    sharedPointer() = this;

    // 4. A tray accessory: no window of its own, and closing the controls
    // window must not end the application.
    QApplication::setQuitOnLastWindowClosed(false);

    // 5. The tray item.
    createStatusItem();

    // 6.-9. Hotkeys and the control socket.
    startControlSurfaces();

    // 10.
    if (options_.openWindow) showStudioWindow();
    return LaunchOutcome::running;
}

void VistrelAppDelegate::createStatusItem() {
    statusItem_ = std::make_unique<QSystemTrayIcon>();
    statusItem_->setIcon(TrayIconArt::applicationIcon());
    statusItem_->setToolTip(QString::fromUtf8(kTooltip));
    // Left and right button both open the menu.
    connect(statusItem_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context) statusBarClicked();
    });
    statusItem_->show();
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        std::cout << "[Vistrel] No system tray is running; the tray item appears when one starts. "
                     "Until then use the hotkeys, vistrelctl or \"vistrel --open-window\""
                  << std::endl;
    }
}

void VistrelAppDelegate::startControlSurfaces() {
    const ControlHooks hooks = controlHooks();
    GlobalHotKeys& hotKeys = GlobalHotKeys::shared();
    hotKeys.onHotKey = HotKeyDispatcher(hooks);
    // The repair goes first, so the registrations below can get F3.
    hotKeys.healLegacyF3SpaceLatch();
    hotKeys.registerAll();
    hotKeys.ensureF3Bound();

    VistrelIPCServer& server = services_.controlSocket ? *services_.controlSocket : VistrelIPCServer::shared();
    server.setHooks(hooks);
    if (server.start() == VistrelIPCServer::StartResult::listening) {
        std::cout << "[Vistrel] Control socket listening on " << server.sockPath() << std::endl;
    }
}

ControlHooks VistrelAppDelegate::controlHooks() const {
    ControlHooks hooks = services_.hooks;
    QPointer<VistrelAppDelegate> weak(const_cast<VistrelAppDelegate*>(this));
    hooks.showStudioWindow = [weak] {
        if (weak) weak->showStudioWindow();
    };
    hooks.closeStudioWindow = [weak] {
        if (weak) weak->closeStudioWindow();
    };
    return hooks;
}

void VistrelAppDelegate::statusBarClicked() {
    const ControlHooks hooks = controlHooks();
    // A fresh menu every time: its titles and check mark describe the store
    // as it is now.
    menu_ = makeTrayQMenu(TrayMenuModel::build(hooks.ensureCommands().store()), this,
                          [this](TrayMenuAction chosen) { perform(chosen); });
    menu_->popup(QCursor::pos());
}

void VistrelAppDelegate::perform(TrayMenuAction action) {
    TrayMenuDispatcher(controlHooks(), [this] { quit(); })(action);
}

void VistrelAppDelegate::quit() {
    // A window the native zoom is putting back takes a moment to settle, on
    // a thread of its own; the loop goes on until it has (a few seconds at
    // most), so that no window is left at its zoomed size.
    const auto settling = [] {
        return VistrelCore::sharedExists() && VistrelCore::shared().commands().hasNativeFramesSettling();
    };
    const auto deadline = std::chrono::steady_clock::now() + kQuitSettleLimit;
    auto* poll = new QTimer(this);
    poll->setInterval(20);
    connect(poll, &QTimer::timeout, this, [poll, settling, deadline] {
        if (settling() && std::chrono::steady_clock::now() < deadline) return;
        poll->stop();
        // exit() rather than quit(): Qt 6 lets any window veto a quit(), and
        // a stage panel on its way out (or a toast) would keep the loop
        // running with nothing left on screen to say so.
        QCoreApplication::exit(0);
    });
    poll->start();
}

void VistrelAppDelegate::quitOnSignal(std::string_view signalName) {
    std::cout << "[Vistrel] " << signalName << ": quitting" << std::endl;
    // Only a core that exists can have zoomed anything; building one now
    // would only write the settings on the way out.
    if (VistrelCore::sharedExists()) VistrelCore::shared().commands().putEverythingBack();
    quit();
}

void VistrelAppDelegate::showStudioWindow() {
    if (!studioWindow_) {
        studioWindow_ = services_.makeStudioWindow ? services_.makeStudioWindow() : std::make_unique<QWidget>();
        studioWindow_->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                      Qt::WindowMinimizeButtonHint);
        studioWindow_->setWindowTitle(QString::fromUtf8(kStudioTitle));
        // Closing only hides the window; the same one comes back, state intact.
        studioWindow_->setAttribute(Qt::WA_DeleteOnClose, false);
        fitStudioWindowToScreen();
    }
    studioWindow_->setWindowState(studioWindow_->windowState() & ~Qt::WindowMinimized);
    studioWindow_->show();
    studioWindow_->raise();
    studioWindow_->activateWindow();
}

void VistrelAppDelegate::fitStudioWindowToScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        studioWindow_->setFixedSize(kStudioWidth, kStudioHeight);
        return;
    }
    // At large text the screen has fewer device-independent pixels than the
    // window wants; it then gets what fits, scrolls its cards inside, and
    // keeps its title bar on the screen where it can be taken to move it.
    const QRect available = screen->availableGeometry();
    const Rect placed = WindowFit::place(Size{double(kStudioWidth), double(kStudioHeight)},
                                         Rect(available.x(), available.y(), available.width(), available.height()));
    studioWindow_->setFixedSize(int(placed.size.width), int(placed.size.height));
    studioWindow_->move(int(placed.minX()), int(placed.minY()));
}

void VistrelAppDelegate::closeStudioWindow() {
    if (studioWindow_) studioWindow_->hide();
}

}  // namespace vistrel

#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.hpp"
#include "SessionWindowManager.hpp"

namespace vistrel::testing {

// A throwaway X session for one test suite: Xvfb on a free display (one
// 1920x1080x24 screen, RANDR and the usual extensions), optionally a window
// manager and a private D-Bus session bus (always, for a manager that reads
// its settings over D-Bus). Everything is stopped by process id when
// the session goes.
class XTestSession {
public:
    using WindowManager = SessionWindowManager;
    enum class SessionBus { none, private_ };

    struct Options {
        WindowManager windowManager = WindowManager::openbox;
        SessionBus sessionBus = SessionBus::none;
        int width = 1920;
        int height = 1080;
        // When set, Xvfb keeps its screen in the file "Xvfb_screen0" (XWD)
        // there, software cursor included: what a person would see.
        std::string framebufferDir;
        // When set, the server also takes clients over TCP on the loopback,
        // whose process it cannot know (see remoteEnvironment()).
        bool acceptsNetworkClients = false;
        // Extensions the server is started without ("XTEST"), as some
        // servers are built or configured.
        std::vector<std::string> disabledExtensions;
        // When set, the session's clients get a nested Xephyr server that
        // runs in a resizable window on the Xvfb: unlike Xvfb, its screen
        // can change size (see resizeScreen()).
        bool resizableScreen = false;
    };

    // Starts the session. On failure `error()` says why (Xvfb missing, no display
    // announced, the window manager not coming up) and display() is empty.
    explicit XTestSession(Options options);
    XTestSession() : XTestSession(Options{}) {}
    ~XTestSession();
    XTestSession(const XTestSession&) = delete;
    XTestSession& operator=(const XTestSession&) = delete;

    bool isRunning() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // ":N", for XOpenDisplay/xcb_connect and for DISPLAY.
    const std::string& display() const { return display_; }
    // The environment entries a client of this session needs (DISPLAY and,
    // with a session bus, DBUS_SESSION_BUS_ADDRESS).
    std::vector<std::string> environment() const;
    // The same for a client that connects over TCP, as one on another
    // machine would; only with acceptsNetworkClients.
    std::vector<std::string> remoteEnvironment() const;

    // Starts a window manager now (for sessions created without one); waits
    // until it manages. False with error() set when it does not come up.
    bool startWindowManager(WindowManager manager);
    bool startOpenbox() { return startWindowManager(WindowManager::openbox); }
    void stopWindowManager();
    // The faults a desktop can throw at its clients: the X server killed
    // outright (SIGKILL, as a crash ends it), and the session bus stopped.
    // Clients see their connection end; the session stays unusable after
    // the first.
    void killXServer();
    void stopSessionBus();
    // With resizableScreen: resizes the nested server's window, which
    // changes its screen through RandR as a monitor change does. True once
    // the request went out; the new size arrives a moment later.
    bool resizeScreen(int width, int height);

private:
    bool startXvfb(const Options& options);
    bool startNestedServer(const Options& options);
    // Starts an X server that announces its display number on -displayfd.
    std::optional<ChildProcess> startServer(std::vector<std::string> argv, const std::vector<std::string>& environment,
                                            const std::string& name);
    bool startSessionBus();

    std::string error_;
    std::string display_;
    std::string hostDisplay_;  // the Xvfb's, when the clients' server is nested in it
    std::string busAddress_;
    std::string scratchDir_;
    std::optional<ChildProcess> xvfb_;
    std::optional<ChildProcess> nested_;
    std::vector<ChildProcess> windowManager_;
    std::optional<ChildProcess> bus_;
};

}  // namespace vistrel::testing

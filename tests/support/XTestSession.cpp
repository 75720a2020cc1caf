/*
 * Builds a private X session out of child processes and takes it down again. The constructor
 * starts the server, then the bus if wanted, then the window manager, because each later process
 * needs the address of the earlier ones from environment(). Servers choose their own display
 * number and report it through a pipe, which startServer() stores in display_. A failing step
 * stores its reason in error_, which isRunning() reads, and the constructor then skips the
 * remaining steps.
 */
#include "XTestSession.hpp"

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include "WindowManagerLauncher.hpp"

namespace vistrel::testing {

namespace {

// Seconds each server gets to announce its display, and the bus daemon to print its address; every
// wait counts afresh.
constexpr double kStartTimeout = 15.0;

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string list(path);
    std::size_t start = 0;
    // The bound includes size() so that a PATH ending in ':' yields one last empty entry, which is
    // skipped like other empty ones.
    while (start <= list.size()) {
        const std::size_t end = list.find(':', start);
        const std::string dir = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

// Reads one line from a descriptor within the time-out.
std::optional<std::string> readLineFrom(int fd, double timeoutSeconds) {
    std::string line;
    // Fixed once, so bytes that trickle in cannot extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char c = 0;
        // One byte at a time, so nothing after the newline is consumed. End of file before a
        // newline drops the partial line and returns nothing.
        if (::read(fd, &c, 1) != 1) return std::nullopt;
        if (c == '\n') return line;
        line.push_back(c);
    }
}

}  // namespace

XTestSession::XTestSession(Options options) {
    // A writable array, since mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/vistrel-xsession-XXXXXX";
    if (const char* dir = ::mkdtemp(pattern)) scratchDir_ = dir;
    if (!startXvfb(options)) return;
    // A manager that reads its settings over D-Bus gets a bus even when the options ask for none.
    const bool busWanted = options.sessionBus == SessionBus::private_ ||
                           WindowManagerLauncher::needsSessionBus(options.windowManager);
    if (busWanted && !startSessionBus()) return;
    if (options.windowManager != WindowManager::none && !startWindowManager(options.windowManager)) return;
}

// Clients stop before the servers they are connected to, and the nested server before the Xvfb
// that shows its window. The scratch directory goes last, once the manager using it has stopped;
// the error code keeps remove_all from throwing out of the destructor.
XTestSession::~XTestSession() {
    stopWindowManager();
    bus_.reset();
    nested_.reset();
    xvfb_.reset();
    if (!scratchDir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(scratchDir_, ignored);
    }
}

std::vector<std::string> XTestSession::environment() const {
    std::vector<std::string> env{"DISPLAY=" + display_};
    if (!busAddress_.empty()) env.push_back("DBUS_SESSION_BUS_ADDRESS=" + busAddress_);
    return env;
}

std::vector<std::string> XTestSession::remoteEnvironment() const {
    std::vector<std::string> env = environment();
    env.front() = "DISPLAY=127.0.0.1" + display_;
    return env;
}

std::optional<ChildProcess> XTestSession::startServer(std::vector<std::string> argv,
                                                      const std::vector<std::string>& environment,
                                                      const std::string& name) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error_ = "cannot create the -displayfd pipe";
        return std::nullopt;
    }
    // The option goes right after the program name, so argv must not be empty.
    argv.insert(argv.begin() + 1, {"-displayfd", std::to_string(fds[1])});
    // The parent's write end is closed right after this; otherwise a server that dies early would
    // not give end of file, and the read would last until the time-out.
    auto server = ChildProcess::start(argv, environment, ChildProcess::Output::discard, fds[1]);
    ::close(fds[1]);
    if (!server) {
        ::close(fds[0]);
        error_ = name + " could not be started";
        return std::nullopt;
    }
    // The server writes the display number it took once it accepts connections.
    auto number = readLineFrom(fds[0], kStartTimeout);
    ::close(fds[0]);
    if (!number || number->empty()) {
        error_ = name + " announced no display";
        return std::nullopt;
    }
    display_ = ":" + *number;
    return server;
}

bool XTestSession::startXvfb(const Options& options) {
    if (!onPath("Xvfb")) {
        error_ = "Xvfb is not installed (run scripts/setup)";
        return false;
    }
    const std::string screen = std::to_string(options.width) + "x" + std::to_string(options.height) + "x24";
    std::vector<std::string> argv{"Xvfb", "-screen", "0", screen,
                                  options.acceptsNetworkClients ? "-listen" : "-nolisten", "tcp", "-noreset", "+extension", "RANDR", "+extension", "Composite",
                                  "+extension", "DAMAGE", "+extension", "XFIXES", "+extension", "XTEST",
                                  "+extension", "XInputExtension", "+extension", "MIT-SHM"};
    if (!options.framebufferDir.empty()) {
        argv.insert(argv.end(), {"-fbdir", options.framebufferDir, "-br"});
    }
    // These follow the fixed +extension options, so a name given in both, such as XTEST, ends up
    // disabled.
    for (const auto& extension : options.disabledExtensions) argv.insert(argv.end(), {"-extension", extension});
    xvfb_ = startServer(std::move(argv), {}, "Xvfb");
    if (!xvfb_) return false;
    return !options.resizableScreen || startNestedServer(options);
}

bool XTestSession::startNestedServer(const Options& options) {
    if (!onPath("Xephyr")) {
        error_ = "Xephyr is not installed (run scripts/setup)";
        return false;
    }
    // Saved first, because startServer() overwrites display_: with Xvfb on :5 and Xephyr on :6,
    // hostDisplay_ is ":5" and clients get ":6".
    hostDisplay_ = display_;
    // A little smaller than the host, so that it can grow as well as shrink.
    const std::string screen = std::to_string(options.width * 3 / 4) + "x" + std::to_string(options.height * 3 / 4);
    // The default 1920x1080 gives a nested screen of 1440x810.
    nested_ = startServer({"Xephyr", "-resizeable", "-screen", screen, "-nolisten", "tcp", "-noreset"},
                          {"DISPLAY=" + hostDisplay_}, "Xephyr");
    return nested_.has_value();
}

bool XTestSession::resizeScreen(int width, int height) {
    // Empty unless a nested server was requested, so a plain Xvfb session returns false.
    if (hostDisplay_.empty()) return false;
    auto xdotool = ChildProcess::start({"xdotool", "search", "--name", "Xephyr", "windowsize", "%@", std::to_string(width),
                                        std::to_string(height)},
                                       {"DISPLAY=" + hostDisplay_}, ChildProcess::Output::discard);
    return xdotool && xdotool->waitForExit(10.0) == 0;
}

bool XTestSession::startSessionBus() {
    // --nofork keeps the daemon as this very child, so resetting bus_ ends it; its address arrives
    // as the first line of its output.
    bus_ = ChildProcess::start({"dbus-daemon", "--session", "--nofork", "--print-address"}, environment(),
                               ChildProcess::Output::pipe);
    auto address = bus_ ? bus_->readLine(kStartTimeout) : std::nullopt;
    if (!address || address->empty()) {
        error_ = "dbus-daemon could not be started";
        bus_.reset();
        return false;
    }
    busAddress_ = *address;
    return true;
}

bool XTestSession::startWindowManager(WindowManager manager) {
    // Covers managers started after construction; a bus address already known is reused. This must
    // precede environment() below, which hands the address to the manager.
    if (WindowManagerLauncher::needsSessionBus(manager) && busAddress_.empty() && !startSessionBus()) return false;
    WindowManagerLauncher launcher(display_, environment(), scratchDir_ + "/" + std::string(nameOf(manager)));
    auto processes = launcher.start(manager);
    if (!processes) {
        error_ = std::string(nameOf(manager)) + ": " + launcher.error();
        return false;
    }
    windowManager_ = std::move(*processes);
    return true;
}

void XTestSession::killXServer() {
    // The clients' server: the nested one where there is one.
    std::optional<ChildProcess>& server = nested_ ? nested_ : xvfb_;
    // A pid of zero or less would make kill() signal a whole group of processes.
    if (server && server->pid() > 0) ::kill(server->pid(), SIGKILL);
    if (server) server->waitForExit(10.0);
}

void XTestSession::stopSessionBus() { bus_.reset(); }

void XTestSession::stopWindowManager() {
    // A compositor goes before the manager it was started after.
    while (!windowManager_.empty()) windowManager_.pop_back();
}

}  // namespace vistrel::testing

/*
 * Starts a program with fork and exec, reads its output line by line and ends it. start() prepares
 * environment, arguments and descriptors before forking, then returns an owner that holds the
 * process id and, for piped output, the read end. waitForExit(), hasExited() and stop() share
 * pid_, which becomes -1 once the child is reaped, so no later signal can hit a reused id.
 * readLine() keeps bytes beyond the returned line in buffered_ for the next call.
 */
#include "ChildProcess.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace vistrel::testing {

std::optional<ChildProcess> ChildProcess::start(const std::vector<std::string>& argv,
                                                const std::vector<std::string>& extraEnvironment, Output output,
                                                std::optional<int> inheritedFd) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        bool overridden = false;
        for (const auto& extra : extraEnvironment) {
            // Only the names before '=' are compared, so an extra LANG=C drops an inherited
            // LANG=de_DE instead of being passed alongside it.
            if (entry.compare(0, entry.find('='), extra, 0, extra.find('=')) == 0) overridden = true;
        }
        if (!overridden) env.push_back(entry);
    }
    env.insert(env.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& a : args) argp.push_back(a.data());
    argp.push_back(nullptr);

    int pipeFds[2] = {-1, -1};
    if (output == Output::pipe && ::pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
    const int devNull = output == Output::discard ? ::open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;
    const pid_t parent = ::getpid();

    // fork and exec by hand rather than posix_spawn: the child asks to be
    // terminated when the test process dies, so a crashed or killed test
    // leaves no X server behind. Between fork and exec only async-signal-safe
    // calls are made.
    const pid_t pid = ::fork();
    if (pid < 0) {
        if (pipeFds[0] >= 0) ::close(pipeFds[0]);
        if (pipeFds[1] >= 0) ::close(pipeFds[1]);
        if (devNull >= 0) ::close(devNull);
        return std::nullopt;
    }
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The parent may have died before the death signal was requested, and then the signal
        // would not come; a changed parent id reveals this.
        if (::getppid() != parent) ::_exit(127);
        // The copy made by dup2 has no close-on-exec flag, so standard output survives exec while
        // the original descriptor is closed by it.
        if (pipeFds[1] >= 0) ::dup2(pipeFds[1], STDOUT_FILENO);
        if (devNull >= 0) ::dup2(devNull, STDOUT_FILENO);
        // The descriptor a child reports on (Xvfb's -displayfd) must survive exec.
        if (inheritedFd) ::fcntl(*inheritedFd, F_SETFD, 0);
        ::execvpe(argp[0], argp.data(), envp.data());
        ::_exit(127);
    }
    // If the write end stayed open here, reading would not report end of output after the child
    // exits.
    if (pipeFds[1] >= 0) ::close(pipeFds[1]);
    if (devNull >= 0) ::close(devNull);
    // A program that cannot be executed still counts as started: the child exits with 127, which
    // waitForExit() reports.
    ChildProcess child;
    child.pid_ = pid;
    child.outFd_ = pipeFds[0];
    return child;
}

ChildProcess::~ChildProcess() { stop(); }

// Leaving -1 in the source keeps its destructor from stopping the child that now belongs to this
// object.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), outFd_(std::exchange(other.outFd_, -1)),
      buffered_(std::move(other.buffered_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        stop();
        pid_ = std::exchange(other.pid_, -1);
        outFd_ = std::exchange(other.outFd_, -1);
        buffered_ = std::move(other.buffered_);
    }
    return *this;
}

std::optional<std::string> ChildProcess::readLine(double timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        if (auto nl = buffered_.find('\n'); nl != std::string::npos) {
            std::string line = buffered_.substr(0, nl);
            buffered_.erase(0, nl + 1);
            return line;
        }
        if (outFd_ < 0) return std::nullopt;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd fd{outFd_, POLLIN, 0};
        // A time-out or an interrupted poll goes round again, where the remaining time is worked
        // out afresh.
        if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
        char chunk[512];
        const ssize_t n = ::read(outFd_, chunk, sizeof chunk);
        // At end of output, a last line without a newline stays in buffered_ and is not returned.
        if (n <= 0) return std::nullopt;
        buffered_.append(chunk, static_cast<std::size_t>(n));
    }
}

std::optional<int> ChildProcess::waitForExit(double timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (pid_ > 0) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Reached when there is nothing to wait for, for instance after hasExited() has reaped the
    // child and dropped its status.
    return std::nullopt;
}

bool ChildProcess::hasExited() {
    if (pid_ <= 0) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return true;
    }
    return false;
}

void ChildProcess::stop() {
    if (outFd_ >= 0) {
        ::close(outFd_);
        outFd_ = -1;
    }
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // 200 checks 10 ms apart give the child about 2 seconds to obey SIGTERM before SIGKILL.
    for (int i = 0; i < 200; ++i) {
        if (hasExited()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

}  // namespace vistrel::testing

#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vistrel::testing {

// A child process a test starts and owns: stopped by its process id (SIGTERM,
// then SIGKILL) when the owner goes, and terminated by the kernel if the
// test process dies first. Optionally its standard output is a pipe
// the test reads lines from.
class ChildProcess {
public:
    enum class Output { inherit, pipe, discard };

    // Starts argv[0] (looked up on PATH) with the extra environment entries
    // ("NAME=value") added to the test's own. Absent when it cannot be started.
    static std::optional<ChildProcess> start(const std::vector<std::string>& argv,
                                             const std::vector<std::string>& extraEnvironment = {},
                                             Output output = Output::inherit,
                                             std::optional<int> inheritedFd = std::nullopt);

    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // One line of the child's output without its newline; absent on end of
    // output or when nothing came within the time-out.
    std::optional<std::string> readLine(double timeoutSeconds);
    // Waits for the process to end; its exit status (-1 when a signal ended
    // it), absent on time-out.
    std::optional<int> waitForExit(double timeoutSeconds);
    // Whether the process has ended (and reaps it if so).
    bool hasExited();
    void stop();

private:
    pid_t pid_ = -1;
    int outFd_ = -1;
    std::string buffered_;
};

}  // namespace vistrel::testing

#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.hpp"
#include "TemporaryDirectory.hpp"

namespace vistrel::testing {

class XTestSession;

// The real application in a throwaway session, with a home, a runtime folder
// and a control socket of its own, asked about its state through the real
// command-line client.
class RunningApp {
public:
    struct Status {
        bool stageActive = false;
        std::string target;
    };

    // Launches the application and waits until its control socket listens.
    // The preferences, a JSON object, are its saved settings when given; the
    // extra environment ("NAME=value") comes after the session's.
    explicit RunningApp(const XTestSession& session, const std::string& preferences = {},
                        const std::vector<std::string>& extraEnvironment = {});

    bool isRunning() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // The reply of one control command (its whole output), absent when the
    // client failed or the application did not answer.
    std::optional<std::string> command(const std::vector<std::string>& words);
    std::optional<Status> status();
    // One field of the status reply as its JSON text ("true", "\"normal\"",
    // "4.5"); absent when there is no answer or no such field.
    std::optional<std::string> statusField(const std::string& key);
    // Everything the application printed so far.
    std::string log();
    // The lines of it that hold the text.
    std::vector<std::string> linesHolding(const std::string& text);

    // The process, for the faults a test sends it (signals) and its end.
    pid_t pid() const;
    // Waits for the application to end: its exit status, -1 when a signal
    // ended it, absent when it still runs after the time-out.
    std::optional<int> waitForExit(double seconds);
    const std::filesystem::path& home() const { return home_.path(); }
    std::filesystem::path socketPath() const { return runtime_.path() / "control.sock"; }
    std::filesystem::path preferencesFile() const { return home_.path() / "config" / "vistrel" / "preferences.json"; }

private:
    void drainOutput();

    TemporaryDirectory home_;
    TemporaryDirectory runtime_;
    std::vector<std::string> environment_;
    std::optional<ChildProcess> process_;
    std::vector<std::string> lines_;
    std::string error_;
};

}  // namespace vistrel::testing

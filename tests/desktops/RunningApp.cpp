/*
 * Launches the application as a child process under temporary home and runtime folders, then reads
 * its piped output until the line that announces the control socket. Lines read from it collect in
 * one list, which the log and the line search draw on after first emptying the pipe. Questions
 * about its state go another way: a short-lived client process is run against the same socket, and
 * its printed reply is searched as plain text.
 */
#include "RunningApp.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>

#include "SpeechDispatcherServer.hpp"
#include "XTestSession.hpp"

namespace vistrel::testing {

namespace {

constexpr const char* kReadyPrefix = "[Vistrel] Control socket listening on ";
// A sanitizer build under a loaded machine takes several seconds to launch.
constexpr double kLaunchTimeout = 40.0;

}  // namespace

RunningApp::RunningApp(const XTestSession& session, const std::string& preferences,
                       const std::vector<std::string>& extraEnvironment) {
    if (!preferences.empty()) {
        const auto folder = home_.path() / "config" / "vistrel";
        std::filesystem::create_directories(folder);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the process starts.
        std::ofstream(folder / "preferences.json") << preferences;
    }
    SpeechDispatcherServer::refuseStartOnDemand(home_.path() / "config");
    environment_ = session.environment();
    environment_.push_back("HOME=" + home_.path().string());
    environment_.push_back("XDG_CONFIG_HOME=" + (home_.path() / "config").string());
    environment_.push_back("XDG_RUNTIME_DIR=" + runtime_.path().string());
    // command() and socketPath() build this same path, so the three must change together.
    environment_.push_back("VISTREL_SOCKET=" + (runtime_.path() / "control.sock").string());
    environment_.insert(environment_.end(), extraEnvironment.begin(), extraEnvironment.end());
    process_ = ChildProcess::start({VISTREL_APP_PATH}, environment_, ChildProcess::Output::pipe);
    if (!process_) {
        error_ = "Vistrel could not be started";
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kLaunchTimeout);
    while (std::chrono::steady_clock::now() < deadline) {
        auto line = process_->readLine(0.5);
        if (!line) {
            // Silence alone keeps the wait going; an exit ends it early, so a crash at launch is
            // reported without waiting out the 40 seconds.
            if (process_->hasExited()) break;
            continue;
        }
        lines_.push_back(*line);
        // Returning here leaves error_ empty, which is all isRunning() checks: it tells of the
        // launch, not of a later exit.
        if (line->rfind(kReadyPrefix, 0) == 0) return;
    }
    error_ = "Vistrel did not finish its launch:\n" + log();
}

void RunningApp::drainOutput() {
    if (!process_) return;
    while (auto line = process_->readLine(0.002)) lines_.push_back(*line);
}

// Rebuilt from the first line each time, so the text only grows and a caller can keep its size and
// later cut out what came after.
std::string RunningApp::log() {
    drainOutput();
    std::string text;
    for (const auto& line : lines_) text += line + "\n";
    return text;
}

pid_t RunningApp::pid() const { return process_ ? process_->pid() : -1; }

std::optional<int> RunningApp::waitForExit(double seconds) {
    if (!process_) return std::nullopt;
    // Reading on keeps a chatty exit from filling the pipe and blocking.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::optional<int> status;
    while (!status && std::chrono::steady_clock::now() < deadline) {
        drainOutput();
        status = process_->waitForExit(0.02);
    }
    // Picks up what was printed between the last drain and the exit.
    drainOutput();
    return status;
}

std::vector<std::string> RunningApp::linesHolding(const std::string& text) {
    drainOutput();
    std::vector<std::string> found;
    for (const auto& line : lines_) {
        if (line.find(text) != std::string::npos) found.push_back(line);
    }
    return found;
}

std::optional<std::string> RunningApp::command(const std::vector<std::string>& words) {
    drainOutput();
    std::vector<std::string> argv{VISTRELCTL_PATH, "--socket", (runtime_.path() / "control.sock").string()};
    argv.insert(argv.end(), words.begin(), words.end());
    auto client = ChildProcess::start(argv, environment_, ChildProcess::Output::pipe);
    if (!client) return std::nullopt;
    std::string reply;
    while (auto line = client->readLine(10.0)) reply += *line + "\n";
    // An absent status also differs from 0, so a client still running after the wait counts as
    // failed and its partial reply is dropped.
    if (client->waitForExit(10.0) != 0) return std::nullopt;
    return reply;
}

std::optional<std::string> RunningApp::statusField(const std::string& key) {
    auto reply = command({"status"});
    if (!reply) return std::nullopt;
    const std::string label = "\"" + key + "\": ";
    const auto start = reply->find(label);
    if (start == std::string::npos) return std::nullopt;
    const auto from = start + label.size();
    const auto end = reply->find_first_of(",\n", from);
    // For "zoom": 4.5, with the label found at 4, its 8 characters put from at 12; the comma at 15
    // leaves 3 characters, 4.5.
    return reply->substr(from, end == std::string::npos ? std::string::npos : end - from);
}

std::optional<RunningApp::Status> RunningApp::status() {
    auto reply = command({"status"});
    if (!reply) return std::nullopt;
    Status status;
    // Matches the exact spacing; a reply without the field reads as false.
    status.stageActive = reply->find("\"stageActive\": true") != std::string::npos;
    // The target is a JSON string; the labels here hold no quotes or escapes.
    const std::string key = "\"target\": \"";
    if (auto start = reply->find(key); start != std::string::npos) {
        start += key.size();
        status.target = reply->substr(start, reply->find('"', start) - start);
    }
    return status;
}

}  // namespace vistrel::testing

/*
 * Runs a private speech-dispatcher in a temporary directory and reads its logs to tell what
 * reached the speech module. The constructor writes the configuration and redirects the
 * environment first, so that a server launched by start() and one a client spawns on demand both
 * work inside that directory. The queries search the server log for fixed phrases, so they rest on
 * the log settings that writeUserFiles puts in place. Destruction ends the servers and then puts
 * the environment back.
 */
#include "SpeechDispatcherServer.hpp"

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace vistrel::testing {

namespace {

// A file that cannot be opened reads as an empty string, so callers see a log or pid file that
// does not exist yet as one with nothing in it.
std::string readIfThere(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// What the server writes before each text it hands its module.
constexpr std::string_view kTextSent = "Command sent to output module: |<speak>";
// Ends in the name of the first setting, which settingsSentWith steps back over so that pitch is
// kept in its result.
constexpr std::string_view kSettingsSent = "Command sent to output module: |pitch=";

}  // namespace

void SpeechDispatcherServer::writeUserFiles(const std::filesystem::path& configHome, const std::filesystem::path& home,
                                            const std::filesystem::path& logDir,
                                            const std::vector<std::string>& userSettings) {
    std::string config = "LogLevel 5\nLogDir \"" + logDir.string() +
                         "\"\n"
                         "AudioOutputMethod \"libao\"\n"
                         "AddModule \"espeak-ng\" \"sd_espeak-ng\" \"espeak-ng.conf\"\n"
                         "DefaultModule espeak-ng\n";
    for (const std::string& line : userSettings) config += line + "\n";
    // An ofstream creates a file but not its folders, and a failed open here would go unnoticed,
    // so the folders come first.
    std::filesystem::create_directories(configHome / "speech-dispatcher" / "modules");
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(logDir);
    std::ofstream(configHome / "speech-dispatcher" / "speechd.conf") << config;
    // The module logs what it is asked to say, and its stops, only when debugging.
    std::ofstream(configHome / "speech-dispatcher" / "modules" / "espeak-ng.conf") << "Debug 1\n";
    // libao's null driver takes the sound and plays nothing.
    std::ofstream(home / ".libao") << "default_driver=null\n";
}

// Opening speechd.conf truncates it, so on a folder already filled by writeUserFiles this one line
// replaces the settings there.
void SpeechDispatcherServer::refuseStartOnDemand(const std::filesystem::path& configHome) {
    std::filesystem::create_directories(configHome / "speech-dispatcher");
    std::ofstream(configHome / "speech-dispatcher" / "speechd.conf") << "DisableAutoSpawn\n";
}

SpeechDispatcherServer::SpeechDispatcherServer(const std::vector<std::string>& userSettings) {
    const auto& root = directory_.path();
    writeUserFiles(root / "config", root / "home", root / "log", userSettings);
    std::filesystem::create_directories(root / "run");

    setVariable("XDG_RUNTIME_DIR", (root / "run").string());
    setVariable("XDG_CONFIG_HOME", (root / "config").string());
    setVariable("HOME", (root / "home").string());
    // The same place a client finds from XDG_RUNTIME_DIR, named outright:
    // the library reads that variable through glib, which keeps the first
    // value a process had.
    setVariable("SPEECHD_ADDRESS", "unix_socket:" + socketPath().string());
}

SpeechDispatcherServer::~SpeechDispatcherServer() {
    server_.reset();
    // A server spawned by a client is no child held in server_, so its pid file is the only handle
    // on it. The file can still be read here because directory_ is destroyed after this body.
    if (std::optional<int> spawned = spawnedServerPid()) ::kill(*spawned, SIGKILL);
    // Newest first, so a variable set twice gets its oldest value back: with A, then B saved, B is
    // restored and then A.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->value) {
            ::setenv(it->name.c_str(), it->value->c_str(), 1);
        } else {
            ::unsetenv(it->name.c_str());
        }
    }
}

// The old value is copied before setenv, which may invalidate the pointer from getenv. An empty
// optional records that the variable was unset, so the destructor removes it instead of leaving an
// empty value.
void SpeechDispatcherServer::setVariable(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    ::setenv(name.c_str(), value.c_str(), 1);
}

std::filesystem::path SpeechDispatcherServer::socketPath() const {
    return directory_.path() / "run" / "speech-dispatcher" / "speechd.sock";
}

bool SpeechDispatcherServer::start() {
    // No time-out: the server stays while the test runs, clients or none.
    server_ = ChildProcess::start({"speech-dispatcher", "--run-single", "--timeout", "0", "--communication-method",
                                   "unix_socket", "--socket-path", socketPath().string()},
                                  {}, ChildProcess::Output::discard);
    if (!server_) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::filesystem::exists(socketPath())) return true;
        // A server that has already ended will not create its socket, so this gives up without
        // waiting out the 20 seconds.
        if (server_->hasExited()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void SpeechDispatcherServer::kill() {
    if (!server_) return;
    ::kill(server_->pid(), SIGKILL);
    // Waits before dropping the handle, so that a caller can go on to test what happens once the
    // server is gone.
    server_->waitForExit(10.0);
    server_.reset();
}

std::optional<int> SpeechDispatcherServer::spawnedServerPid(const std::filesystem::path& runtimeDir) {
    const std::string text = readIfThere(runtimeDir / "speech-dispatcher" / "pid" / "speech-dispatcher.pid");
    if (text.empty()) return std::nullopt;
    const int pid = std::atoi(text.c_str());
    // atoi gives 0 for text that is no number, and kill() takes 0 or a negative id as a process
    // group, so only positive ids get out.
    return pid > 0 ? std::optional<int>(pid) : std::nullopt;
}

std::optional<int> SpeechDispatcherServer::spawnedServerPid() const {
    return spawnedServerPid(directory_.path() / "run");
}

std::string SpeechDispatcherServer::serverLog() const {
    return readIfThere(directory_.path() / "log" / "speech-dispatcher.log");
}

std::string SpeechDispatcherServer::moduleLog() const { return readIfThere(directory_.path() / "log" / "espeak-ng.log"); }

std::map<std::string, std::string> SpeechDispatcherServer::settingsSentWith(const std::string& serverLog,
                                                                           const std::string& text) {
    const std::size_t textAt = serverLog.find(std::string(kTextSent) + text);
    if (textAt == std::string::npos) return {};
    // Searching backwards from the text finds the nearest settings before it, not those of an
    // earlier utterance.
    const std::size_t settingsAt = serverLog.rfind(kSettingsSent, textAt);
    if (settingsAt == std::string::npos) return {};
    // One "name=value" a line, from "pitch=" up to the line that closes the command.
    const std::size_t first = settingsAt + kSettingsSent.size() - std::string_view("pitch=").size();
    std::map<std::string, std::string> settings;
    // With the settings phrase at 100, first is 100 + 38 - 6 = 132, the p of "pitch=".
    std::istringstream lines(serverLog.substr(first, textAt - first));
    // The rfind from position 0 only asks whether the line starts with a bar, which ends the block
    // before later log lines can enter the map.
    for (std::string line; std::getline(lines, line) && line.rfind('|', 0) != 0;) {
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos) settings[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return settings;
}

std::map<std::string, std::string> SpeechDispatcherServer::settingsSentWith(const std::string& text) const {
    return settingsSentWith(serverLog(), text);
}

bool SpeechDispatcherServer::waitUntilModuleGets(const std::string& text, double timeoutSeconds) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    const std::string wanted = std::string(kTextSent) + text;
    while (std::chrono::steady_clock::now() < deadline) {
        if (serverLog().find(wanted) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last look catches text logged during the final sleep, and gives a zero time-out one
    // check.
    return serverLog().find(wanted) != std::string::npos;
}

}  // namespace vistrel::testing

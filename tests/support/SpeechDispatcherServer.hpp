#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.hpp"
#include "TemporaryDirectory.hpp"

namespace vistrel::testing {

// A real speech-dispatcher of the test's own: its runtime folder, its user
// configuration (the espeak-ng module, sound to libao's null driver, the full
// log) and its socket in a fresh directory. While the object lives, this
// process's environment points at it (XDG_RUNTIME_DIR, XDG_CONFIG_HOME, HOME,
// SPEECHD_ADDRESS), so a client that looks for the user's server, or starts
// one on demand, finds this one; the old values come back afterwards.
class SpeechDispatcherServer {
public:
    // `userSettings` are lines of the user's speechd.conf ("DefaultRate 30").
    explicit SpeechDispatcherServer(const std::vector<std::string>& userSettings = {});

    // The files a user's server of the tests reads: speechd.conf and the
    // module's under `configHome`/speech-dispatcher, libao's choice of its
    // null driver under `home`; the logs go to `logDir`.
    static void writeUserFiles(const std::filesystem::path& configHome, const std::filesystem::path& home,
                               const std::filesystem::path& logDir, const std::vector<std::string>& userSettings);
    // A user's configuration under `configHome` that keeps a server from being
    // started on demand, for tests of the whole application that are not
    // about its speech output: a server started on this machine, which has no
    // sound, hangs in its own shutdown once a client has spoken to it, and
    // would outlive the test. Vistrel then speaks through espeak-ng.
    static void refuseStartOnDemand(const std::filesystem::path& configHome);
    // The settings a server's log shows it sent the module just before the
    // first text that starts with `text` ("rate" -> "30"); empty when no such
    // text reached the module.
    static std::map<std::string, std::string> settingsSentWith(const std::string& serverLog, const std::string& text);
    // The process id a server started on demand wrote under its runtime folder.
    static std::optional<int> spawnedServerPid(const std::filesystem::path& runtimeDir);
    ~SpeechDispatcherServer();
    SpeechDispatcherServer(const SpeechDispatcherServer&) = delete;
    SpeechDispatcherServer& operator=(const SpeechDispatcherServer&) = delete;

    // Starts the server and waits for its socket. False when it did not come up.
    bool start();
    // Ends the server at once (SIGKILL), as a crash would; its module follows.
    void kill();
    // A server a client started on demand: its process id from its pid file.
    std::optional<int> spawnedServerPid() const;

    std::filesystem::path socketPath() const;
    // The server's log and its espeak-ng module's, as they are now.
    std::string serverLog() const;
    std::string moduleLog() const;

    // The settings the server sent the module just before the text, from
    // the server's log ("rate" -> "30", "voice" -> "female1"); empty when the
    // text never reached the module.
    std::map<std::string, std::string> settingsSentWith(const std::string& text) const;
    // Waits until the text has reached the module. False on time-out.
    bool waitUntilModuleGets(const std::string& text, double timeoutSeconds) const;

private:
    struct SavedVariable {
        std::string name;
        std::optional<std::string> value;
    };
    void setVariable(const std::string& name, const std::string& value);

    TemporaryDirectory directory_;
    std::optional<ChildProcess> server_;
    std::vector<SavedVariable> saved_;
};

}  // namespace vistrel::testing

#include "platform/linux/SpeechDispatcherSpeechEngine.hpp"

#include <fcntl.h>
#include <libspeechd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/linux/ScopedSigpipeBlock.hpp"

namespace vistrel {

struct SpeechDispatcherSpeechEngine::Connection {
    explicit Connection(SPDConnection* opened) : spd(opened) {}
    ~Connection() {
        ScopedSigpipeBlock quiet;
        spd_close(spd);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    SPDConnection* spd = nullptr;
};

namespace {

// The library hands out strings from malloc.
std::string takeString(char* text) {
    if (!text) return {};
    std::string copy(text);
    std::free(text);
    return copy;
}

std::string primaryTag(const std::string& language) {
    std::string tag = language.substr(0, language.find_first_of("-_"));
    std::transform(tag.begin(), tag.end(), tag.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tag;
}

using AddressPointer = std::unique_ptr<SPDConnectionAddress, decltype(&SPDConnectionAddress__free)>;

bool serverAnswers(const std::string& socketPath) {
    sockaddr_un address{};
    if (socketPath.size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    const bool answered = ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    return answered;
}

std::string firstLine(std::string text) {
    text = text.substr(0, text.find('\n'));
    return text.empty() ? std::string("it gave no reason") : text;
}

// Starts the user's server for the socket the way its own clients do
// ("--spawn", which declines when the user's configuration says
// DisableAutoSpawn), and waits until it is ready or has declined. The reason
// when it did not start.
std::optional<std::string> startServer(const std::string& socketPath) {
    const char* command = std::getenv("SPEECHD_CMD");
    const std::string program = command && *command ? command : "speech-dispatcher";
    std::vector<std::string> words{program, "--spawn", "--communication-method", "unix_socket", "--socket-path",
                                   socketPath};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    int errors[2] = {-1, -1};
    if (::pipe2(errors, O_CLOEXEC) != 0) return "no pipe for starting it";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    // The server lives on after this process; it must hold none of its files.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(errors[1]);
    if (spawned != 0) {
        ::close(errors[0]);
        return program + " could not be run (" + std::strerror(spawned) + ")";
    }
    // The starter forks the server and ends once it listens; the server lets
    // go of the pipe, so the end of its output is the end of the start.
    std::string said;
    char chunk[512];
    for (ssize_t n; (n = ::read(errors[0], chunk, sizeof chunk)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        said.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(errors[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "it declined to start: " + firstLine(said);
    return std::nullopt;
}

}  // namespace

std::unique_ptr<SpeechDispatcherSpeechEngine> SpeechDispatcherSpeechEngine::connect(std::string& whyNot) {
    char* error = nullptr;
    AddressPointer address(spd_get_default_address(&error), SPDConnectionAddress__free);
    if (!address) {
        whyNot = error ? error : "no address for Speech Dispatcher";
        std::free(error);
        return nullptr;
    }
    // Started on demand when none runs: the server is the user's, shared with
    // their screen reader, and is there to be started by whichever client
    // needs it first. Their DisableAutoSpawn setting still keeps it from
    // starting, and then espeak-ng speaks. The start is done here rather
    // than by the library, whose failed attempts leak their report.
    if (address->method == SPD_METHOD_UNIX_SOCKET && address->unix_socket_name) {
        const std::string socketPath = address->unix_socket_name;
        if (!serverAnswers(socketPath)) {
            if (std::optional<std::string> why = startServer(socketPath)) {
                whyNot = "no server at " + socketPath + ", and " + *why;
                return nullptr;
            }
            if (!serverAnswers(socketPath)) {
                whyNot = "the server started but does not answer at " + socketPath;
                return nullptr;
            }
        }
    }
    // Not before the start above: a server started with SIGPIPE blocked
    // would keep it blocked.
    ScopedSigpipeBlock quiet;
    constexpr int noAutospawn = 0;
    SPDConnection* opened =
        spd_open2(clientName, "speech", nullptr, SPD_MODE_SINGLE, address.get(), noAutospawn, &error);
    if (!opened) {
        whyNot = error ? error : "no Speech Dispatcher answered";
        std::free(error);
        return nullptr;
    }
    std::free(error);
    auto connection = std::make_unique<Connection>(opened);
    // Each command waits for the server's reply on the main thread; a server
    // that hangs must not freeze the magnifier with it. Older libraries have
    // no accessor for the socket, only the connection's field.
    const auto wholeSeconds = static_cast<time_t>(replyTimeoutSeconds);
    const timeval timeout{wholeSeconds,
                          static_cast<suseconds_t>((replyTimeoutSeconds - static_cast<double>(wholeSeconds)) * 1e6)};
    setsockopt(opened->socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

    std::unique_ptr<SpeechDispatcherSpeechEngine> engine(new SpeechDispatcherSpeechEngine(std::move(connection)));
    engine->readUserSettings();
    if (!engine->isConnected()) {
        whyNot = engine->lossReason();
        return nullptr;
    }
    return engine;
}

SpeechDispatcherSpeechEngine::SpeechDispatcherSpeechEngine(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}

SpeechDispatcherSpeechEngine::~SpeechDispatcherSpeechEngine() = default;

void SpeechDispatcherSpeechEngine::readUserSettings() {
    ScopedSigpipeBlock quiet;
    // A fresh connection carries the user's defaults from the server's
    // configuration; reading them is the only way to know them.
    userRate_ = spd_get_voice_rate(connection_->spd);
    userLanguage_ = takeString(spd_get_language(connection_->spd));
    if (userLanguage_.empty()) disconnect("Speech Dispatcher did not answer when asked for its settings");
}

int SpeechDispatcherSpeechEngine::serverRate(float rate) {
    const long scaled = std::lround((static_cast<double>(rate) - 0.5) * 200.0);
    return static_cast<int>(std::clamp<long>(scaled, -100, 100));
}

bool SpeechDispatcherSpeechEngine::sameLanguage(const std::string& userLanguage, const std::string& wanted) {
    const std::string user = primaryTag(userLanguage);
    return !user.empty() && user == primaryTag(wanted);
}

void SpeechDispatcherSpeechEngine::disconnect(const std::string& why) {
    lossReason_ = why;
    connection_.reset();
}

void SpeechDispatcherSpeechEngine::stopImmediately() {
    if (!connection_) return;
    ScopedSigpipeBlock quiet;
    // Only this connection's messages: a screen reader's speech goes on.
    if (spd_cancel(connection_->spd) != 0) disconnect("Speech Dispatcher stopped answering");
}

void SpeechDispatcherSpeechEngine::speak(const std::string& text, float rate, const std::string& language) {
    if (!connection_) return;
    ScopedSigpipeBlock quiet;
    // An English text read by, say, a German voice is hard to follow, but an
    // English user's own variant (British, Indian) is theirs to keep.
    const std::string wantedLanguage = sameLanguage(userLanguage_, language) ? userLanguage_ : language;
    if (wantedLanguage != userLanguage_ && languageSet_ != wantedLanguage) {
        if (spd_set_language(connection_->spd, wantedLanguage.c_str()) != 0) {
            disconnect("Speech Dispatcher stopped answering");
            return;
        }
        languageSet_ = wantedLanguage;
    }
    // The user's rate is kept; only where they chose none does this
    // program's own rate apply.
    if (userRate_ == 0) {
        const int wanted = serverRate(rate);
        if (rateSet_ != wanted) {
            if (spd_set_voice_rate(connection_->spd, wanted) != 0) {
                disconnect("Speech Dispatcher stopped answering");
                return;
            }
            rateSet_ = wanted;
        }
    }
    if (spd_say(connection_->spd, SPD_TEXT, text.c_str()) < 0) disconnect("Speech Dispatcher stopped answering");
}

}  // namespace vistrel

#include "input/VistrelIPCServer.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <iostream>
#include <list>
#include <mutex>
#include <optional>
#include <vector>

#include "input/ControlCommandTable.hpp"
#include "input/ControlRequest.hpp"
#include "platform/MainQueue.hpp"
#include "platform/Platform.hpp"

namespace vistrel {

namespace {

using Clock = std::chrono::steady_clock;

// One command on its way through the main queue. The loop may give up only
// while the command is still waiting; the main thread may start it only
// while the loop still waits for it.
struct Exchange {
    // Moves from waiting to running to done, or from waiting to abandoned. Once abandoned, the
    // queued command returns without running.
    enum class Stage { waiting, running, done, abandoned };

    std::mutex mutex;
    Stage stage = Stage::waiting;
    // Stays empty when the command was abandoned or threw.
    std::optional<ControlReply> reply;
};

// Wakes the loop out of poll() from another thread: a finished command, or
// the server stopping. Shared with queued commands, so it outlives the server.
class LoopWakeup {
public:
    LoopWakeup() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    bool valid() const { return static_cast<bool>(fd_); }
    int fd() const { return fd_.get(); }
    void signal() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(fd_.get(), &one, sizeof(one));
    }
    void drain() const {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t n = ::read(fd_.get(), &count, sizeof(count));
    }

private:
    UniqueFd fd_;
};

// Asks the kernel who is at the other end, so the answer does not rest on anything the client
// sends. A failed or short answer counts as a stranger.
bool peerIsOwnUser(int fd) {
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof(credentials)) {
        return false;
    }
    return credentials.uid == ::geteuid();
}

bool makeNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

}  // namespace

struct VistrelIPCServer::Shared {
    // A client from its connection to the end of its reply. Only the loop's
    // thread touches these.
    struct Connection {
        enum class Phase { awaitingRequest, awaitingCommand, sendingReply };

        UniqueFd fd;
        Phase phase = Phase::awaitingRequest;
        Clock::time_point deadline;  // none while a command the main thread took is running
        bool hasDeadline = true;
        std::shared_ptr<Exchange> exchange;
        std::string reply;
        std::size_t sent = 0;
    };
    using Connections = std::list<Connection>;  // oldest first

    MainQueue* mainQueue = nullptr;
    ControlHooks hooks;
    double timeoutSeconds = 10.0;
    UniqueFd listenFd;
    std::shared_ptr<const LoopWakeup> wakeup = std::make_shared<LoopWakeup>();
    std::atomic<bool> loopEnded = false;
    std::atomic<bool> closing = false;
    Connections connections;

    void loop();
    Clock::duration timeout() const {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeoutSeconds));
    }
    int pollTimeoutMs(Clock::time_point now) const;
    // False when the listening socket failed for good.
    bool acceptWaiting(Clock::time_point now);
    void makeRoomForOne();
    void readRequest(Connection& connection, Clock::time_point now);
    void postCommand(Connection& connection, std::vector<std::string> args, Clock::time_point now);
    void collectFinishedCommands(Clock::time_point now);
    void startReply(Connection& connection, std::string text, Clock::time_point now);
    void sendSome(Connection& connection);
    void expire(Connection& connection, Clock::time_point now);
    void dropAll();
};

void VistrelIPCServer::Shared::loop() {
    struct MarkEnded {
        std::atomic<bool>& ended;
        ~MarkEnded() { ended = true; }
    } markEnded{loopEnded};
    std::vector<pollfd> polled;
    std::vector<Connection*> polledConnections;
    while (!closing) {
        polled.assign({{listenFd.get(), POLLIN, 0}, {wakeup->fd(), POLLIN, 0}});
        polledConnections.clear();
        for (Connection& connection : connections) {
            short events = 0;
            if (connection.phase == Connection::Phase::awaitingRequest) events = POLLIN;
            if (connection.phase == Connection::Phase::sendingReply) events = POLLOUT;
            if (events == 0) continue;
            polled.push_back({connection.fd.get(), events, 0});
            polledConnections.push_back(&connection);
        }
        const int ready = ::poll(polled.data(), polled.size(), pollTimeoutMs(Clock::now()));
        if (ready < 0 && errno != EINTR) break;
        if (closing) break;
        const auto now = Clock::now();
        if (polled[1].revents != 0) {
            wakeup->drain();
            collectFinishedCommands(now);
        }
        for (std::size_t i = 0; i < polledConnections.size(); ++i) {
            const short revents = polled[i + 2].revents;
            if (revents == 0) continue;
            Connection& connection = *polledConnections[i];
            if (connection.phase == Connection::Phase::awaitingRequest) readRequest(connection, now);
            else if (connection.phase == Connection::Phase::sendingReply) sendSome(connection);
        }
        for (Connection& connection : connections) expire(connection, now);
        connections.remove_if([](const Connection& connection) { return !connection.fd; });
        if (polled[0].revents != 0 && !acceptWaiting(now)) break;
    }
    dropAll();
}

int VistrelIPCServer::Shared::pollTimeoutMs(Clock::time_point now) const {
    std::optional<Clock::time_point> nearest;
    for (const Connection& connection : connections) {
        if (connection.hasDeadline && (!nearest || connection.deadline < *nearest)) nearest = connection.deadline;
    }
    if (!nearest) return -1;
    if (*nearest <= now) return 0;
    // Rounded up, so that the loop does not wake just before a deadline and spin.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*nearest - now).count();
    return static_cast<int>(std::min<decltype(wait)>(wait, 60'000));
}

bool VistrelIPCServer::Shared::acceptWaiting(Clock::time_point now) {
    for (;;) {
        const int fd = ::accept4(listenFd.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
            // Interruptions and connections that died in the backlog are not the
            // socket's failure.
            if (errno == EINTR || errno == ECONNABORTED) continue;
            // Out of descriptors: the oldest silent client gives way, and when
            // none does, the next poll's time-out or reply frees one. The
            // backlog keeps the new client waiting meanwhile.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                const std::size_t before = connections.size();
                makeRoomForOne();
                if (connections.size() < before) continue;
                return true;
            }
            return false;
        }
        UniqueFd client(fd);
        if (!peerIsOwnUser(client.get())) continue;  // closed without a reply
        if (connections.size() >= kMaxConnections) makeRoomForOne();
        if (connections.size() >= kMaxConnections) continue;  // every slot holds a command in flight
        Connection& connection = connections.emplace_back();
        connection.fd = std::move(client);
        connection.deadline = now + timeout();
    }
}

// Idle clients must not lock out the ones that send: the one that has waited
// longest without sending anything is closed.
void VistrelIPCServer::Shared::makeRoomForOne() {
    const auto idle = std::find_if(connections.begin(), connections.end(), [](const Connection& connection) {
        return connection.phase == Connection::Phase::awaitingRequest;
    });
    if (idle != connections.end()) connections.erase(idle);
}

void VistrelIPCServer::Shared::readRequest(Connection& connection, Clock::time_point now) {
    // One read: a request that does not arrive whole in it is refused.
    std::array<char, ControlRequest::kMaxBytes> buffer{};
    ssize_t n = -1;
    do {
        n = ::read(connection.fd.get(), buffer.data(), buffer.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
        connection.fd.reset();
        return;
    }
    auto args = ControlRequest::parseArgs(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    if (!args) {
        connection.fd.reset();
        return;
    }
    postCommand(connection, std::move(*args), now);
}

void VistrelIPCServer::Shared::postCommand(Connection& connection, std::vector<std::string> args,
                                           Clock::time_point now) {
    auto exchange = std::make_shared<Exchange>();
    connection.phase = Connection::Phase::awaitingCommand;
    connection.exchange = exchange;
    connection.deadline = now + timeout();
    mainQueue->async([exchange, wake = wakeup, hooks = hooks, args = std::move(args)] {
        {
            std::lock_guard lock(exchange->mutex);
            if (exchange->stage != Exchange::Stage::waiting) return;
            exchange->stage = Exchange::Stage::running;
        }
        // Should the command throw, the loop still learns that it ended (without a reply).
        struct Release {
            Exchange& exchange;
            const LoopWakeup& wake;
            std::optional<ControlReply> reply;
            ~Release() {
                {
                    std::lock_guard lock(exchange.mutex);
                    exchange.reply = std::move(reply);
                    exchange.stage = Exchange::Stage::done;
                }
                wake.signal();
            }
        } release{*exchange, *wake, std::nullopt};
        release.reply = runControlCommand(args, hooks);
    });
}

void VistrelIPCServer::Shared::collectFinishedCommands(Clock::time_point now) {
    for (Connection& connection : connections) {
        if (connection.phase != Connection::Phase::awaitingCommand) continue;
        std::optional<ControlReply> reply;
        {
            std::lock_guard lock(connection.exchange->mutex);
            if (connection.exchange->stage != Exchange::Stage::done) continue;
            reply = std::move(connection.exchange->reply);
        }
        connection.exchange.reset();
        std::optional<std::string> text = reply ? reply->toJSONText() : std::nullopt;
        if (!text) {
            connection.fd.reset();
            continue;
        }
        startReply(connection, std::move(*text), now);
    }
}

void VistrelIPCServer::Shared::startReply(Connection& connection, std::string text, Clock::time_point now) {
    connection.phase = Connection::Phase::sendingReply;
    connection.reply = std::move(text);
    connection.sent = 0;
    connection.deadline = now + timeout();
    connection.hasDeadline = true;
    sendSome(connection);
}

void VistrelIPCServer::Shared::sendSome(Connection& connection) {
    while (connection.sent < connection.reply.size()) {
        // Without MSG_NOSIGNAL a peer that hung up would end the whole process with SIGPIPE.
        const ssize_t n = ::send(connection.fd.get(), connection.reply.data() + connection.sent,
                                 connection.reply.size() - connection.sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;  // the rest once the peer reads
        if (n <= 0) break;
        connection.sent += static_cast<std::size_t>(n);
    }
    connection.fd.reset();
}

void VistrelIPCServer::Shared::expire(Connection& connection, Clock::time_point now) {
    if (!connection.fd || !connection.hasDeadline || now < connection.deadline) return;
    if (connection.phase == Connection::Phase::awaitingCommand) {
        std::lock_guard lock(connection.exchange->mutex);
        if (connection.exchange->stage != Exchange::Stage::waiting) {
            // The main thread took the command: its reply comes however long it runs.
            connection.hasDeadline = false;
            return;
        }
        connection.exchange->stage = Exchange::Stage::abandoned;
    }
    connection.fd.reset();
}

// The server stops: commands not yet taken are dropped, and every client is
// closed without a reply.
void VistrelIPCServer::Shared::dropAll() {
    for (Connection& connection : connections) {
        if (!connection.exchange) continue;
        std::lock_guard lock(connection.exchange->mutex);
        if (connection.exchange->stage == Exchange::Stage::waiting) {
            connection.exchange->stage = Exchange::Stage::abandoned;
        }
    }
    connections.clear();
}

// ---- the server ------------------------------------------------------------------

std::string VistrelIPCServer::defaultSocketPath() { return "/tmp/vistrel-" + std::to_string(::getuid()) + ".sock"; }

VistrelIPCServer& VistrelIPCServer::shared() {
    // Never destroyed: the socket serves for the life of the process.
    static auto* instance = new VistrelIPCServer();
    return *instance;
}

VistrelIPCServer::VistrelIPCServer() : VistrelIPCServer(Options{}) {}

VistrelIPCServer::VistrelIPCServer(Options options) : options_(std::move(options)) {
    if (options_.socketPath.empty()) options_.socketPath = defaultSocketPath();
}

VistrelIPCServer::~VistrelIPCServer() { stop(); }

void VistrelIPCServer::stop() {
    if (!shared_ || stopped_) return;
    stopped_ = true;
    shared_->closing = true;
    shared_->wakeup->signal();
    if (loopThread_.joinable()) loopThread_.join();
    removeSocketFile();
}

void VistrelIPCServer::removeSocketFile() const {
    // Only while it is still the file this server linked: a later instance
    // may have replaced it.
    struct stat info {};
    if (::lstat(options_.socketPath.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_dev == socketDevice_ &&
        info.st_ino == socketInode_) {
        ::unlink(options_.socketPath.c_str());
    }
}

// start copies the hooks into Shared, so hooks set later do not reach a server already started.
void VistrelIPCServer::setHooks(ControlHooks hooks) { options_.hooks = std::move(hooks); }

VistrelIPCServer::StartResult VistrelIPCServer::start() {
    if (shared_) return StartResult::alreadyStarted;
    MainQueue* queue = options_.mainQueue ? options_.mainQueue : Platform::current().mainQueue;
    if (!queue) return StartResult::noMainQueue;
    auto opened = UnixListeningSocket::open(options_.socketPath, kBacklog);
    switch (opened.failure) {
        case UnixListeningSocket::Failure::none: break;
        case UnixListeningSocket::Failure::pathTooLong: return StartResult::pathTooLong;
        case UnixListeningSocket::Failure::socketFailed: return StartResult::socketFailed;
        case UnixListeningSocket::Failure::pathTaken:
            std::cout << "[Vistrel] Control socket not started: " << options_.socketPath
                      << " exists and is not a socket" << std::endl;
            return StartResult::pathTaken;
    }
    struct stat info {};
    if (::lstat(options_.socketPath.c_str(), &info) == 0) {
        socketDevice_ = info.st_dev;
        socketInode_ = info.st_ino;
    }
    auto shared = std::make_shared<Shared>();
    if (!shared->wakeup->valid() || !makeNonBlocking(opened.fd.get())) {
        ::unlink(options_.socketPath.c_str());
        return StartResult::socketFailed;
    }
    shared->mainQueue = queue;
    shared->hooks = options_.hooks;
    shared->timeoutSeconds = options_.timeoutSeconds;
    shared->listenFd = std::move(opened.fd);
    shared_ = std::move(shared);
    loopThread_ = std::thread([state = shared_] { state->loop(); });
    return StartResult::listening;
}

bool VistrelIPCServer::isListening() const { return shared_ && !shared_->loopEnded; }

}  // namespace vistrel

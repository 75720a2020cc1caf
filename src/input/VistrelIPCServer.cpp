/*
 * Serves control commands over a UNIX socket: an accept thread gives each connection its own
 * worker, which reads one request, has it run on the main queue and writes the answer back. The
 * state the threads share lives in Shared, and a per-command Exchange lets the worker and the main
 * thread agree on who gives up and who proceeds. Lock order is Shared's mutex first, then an
 * Exchange's. start must succeed before anything is served, and the destructor wakes and joins
 * every thread before it removes the socket file.
 */
#include "input/VistrelIPCServer.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "input/ControlCommandTable.hpp"
#include "input/ControlRequest.hpp"
#include "platform/MainQueue.hpp"
#include "platform/Platform.hpp"
#include "platform/SendAll.hpp"

namespace vistrel {

namespace {

// One command on its way through the main queue. The worker may give up only
// while the command is still waiting; the main thread may start it only
// while the worker still waits for it.
struct Exchange {
    // Moves from waiting to running to done, or from waiting to abandoned. Once abandoned, the
    // queued command returns without running.
    enum class Stage { waiting, running, done, abandoned };

    std::mutex mutex;
    std::condition_variable changed;
    Stage stage = Stage::waiting;
    // Stays empty when the command was abandoned or threw.
    std::optional<ControlReply> reply;
};

// Splits seconds into whole seconds and microseconds: 2.5 becomes 2 and 500000. A result of zero
// in both fields means no limit to the socket timeout options, so the timeout should be positive.
timeval timevalOf(double seconds) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(seconds);
    tv.tv_usec = static_cast<suseconds_t>((seconds - std::floor(seconds)) * 1e6);
    return tv;
}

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

}  // namespace

// Workers hold a plain pointer to this object, so it must outlive them; the destructor joins them
// all before letting go of it. The fields up to listenFd are filled before the accept thread
// starts and are not reassigned afterwards, which is why they are read without the lock.
struct VistrelIPCServer::Shared {
    struct Connection {
        int fd = -1;  // owned by the worker; shut down (never closed) by the server's destructor
        // Null until the worker has a parsed request to queue.
        std::shared_ptr<Exchange> exchange;
        std::thread thread;
    };

    MainQueue* mainQueue = nullptr;
    ControlHooks hooks;
    double timeoutSeconds = 10.0;
    UniqueFd listenFd;
    std::atomic<bool> acceptEnded = false;

    // Guards the four fields below.
    std::mutex mutex;
    bool closing = false;
    // IDs are not reused, so an entry in finished cannot point at a later connection.
    std::uint64_t nextConnection = 1;
    std::map<std::uint64_t, Connection> connections;
    std::vector<std::uint64_t> finished;  // workers that ended and await their join

    void acceptLoop();
    void serve(std::uint64_t id, UniqueFd client);
    std::optional<ControlReply> runOnMainQueue(std::uint64_t id, std::vector<std::string> args);
    void joinFinished();
};

void VistrelIPCServer::Shared::acceptLoop() {
    // Sets the flag on each way out of the loop, which is how isListening learns that accepting
    // has stopped.
    struct MarkEnded {
        std::atomic<bool>& ended;
        ~MarkEnded() { ended = true; }
    } markEnded{acceptEnded};
    for (;;) {
        // Ended workers are collected only here, before each accept; those that end while accept
        // blocks wait for the next connection or for the destructor.
        joinFinished();
        const int fd = ::accept4(listenFd.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // Interruptions and connections that died in the backlog are not the
            // socket's failure; anything else ends the loop for good.
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        UniqueFd client(fd);
        // Held until the entry has both its descriptor and its thread. A worker that finishes at
        // once blocks on this mutex in serve, so it cannot report itself finished on a half-filled
        // entry.
        std::lock_guard lock(mutex);
        // The destructor may have set this after accept returned; client then closes its
        // descriptor on the way out.
        if (closing) return;
        const std::uint64_t id = nextConnection++;
        Connection& connection = connections[id];
        // Taken before the lambda moves client away, which would leave nothing to record.
        connection.fd = client.get();
        connection.thread = std::thread([this, id, c = std::move(client)]() mutable { serve(id, std::move(c)); });
    }
}

void VistrelIPCServer::Shared::joinFinished() {
    // Threads are moved out under the lock and joined after it, so the mutex is not held while
    // they wind down.
    std::vector<std::thread> done;
    {
        std::lock_guard lock(mutex);
        for (std::uint64_t id : finished) {
            auto it = connections.find(id);
            if (it == connections.end()) continue;
            done.push_back(std::move(it->second.thread));
            connections.erase(it);
        }
        finished.clear();
    }
    for (auto& thread : done) thread.join();
}

// Every early exit inside the lambda yields no reply, and the cleanup below it still runs, so the
// connection is closed and queued for joining in each case.
void VistrelIPCServer::Shared::serve(std::uint64_t id, UniqueFd client) {
    const auto reply = [&]() -> std::optional<std::string> {
        if (!peerIsOwnUser(client.get())) return std::nullopt;
        // A client that never sends must not hold its worker forever.
        const timeval limit = timevalOf(timeoutSeconds);
        ::setsockopt(client.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
        ::setsockopt(client.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
        // One read: a request that does not arrive whole in it is refused.
        std::array<char, ControlRequest::kMaxBytes> buffer{};
        ssize_t n = -1;
        do {
            n = ::read(client.get(), buffer.data(), buffer.size());
        } while (n < 0 && errno == EINTR);
        // Zero means the client closed without sending; a negative value is an error or the
        // receive timeout. Either way there is nothing to answer.
        if (n <= 0) return std::nullopt;
        auto args = ControlRequest::parseArgs(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        if (!args) return std::nullopt;
        auto answer = runOnMainQueue(id, std::move(*args));
        return answer ? answer->toJSONText() : std::nullopt;
    }();
    if (reply) sendAll(client.get(), *reply);
    std::lock_guard lock(mutex);
    client.reset();  // closed under the lock, so the destructor never shuts down a reused descriptor
    if (auto it = connections.find(id); it != connections.end()) it->second.fd = -1;
    finished.push_back(id);
}

std::optional<ControlReply> VistrelIPCServer::Shared::runOnMainQueue(std::uint64_t id, std::vector<std::string> args) {
    auto exchange = std::make_shared<Exchange>();
    {
        std::lock_guard lock(mutex);
        // Checking closing and publishing the exchange under one lock leaves no gap: either the
        // destructor finds the exchange and abandons it, or this worker sees closing and queues
        // nothing.
        if (closing) return std::nullopt;
        if (auto it = connections.find(id); it != connections.end()) it->second.exchange = exchange;
    }
    // Captures copies and the shared exchange, never this: an abandoned command can still sit in
    // the queue after the server and its Shared are gone.
    mainQueue->async([exchange, hooks = hooks, args = std::move(args)] {
        {
            std::lock_guard lock(exchange->mutex);
            if (exchange->stage != Exchange::Stage::waiting) return;
            exchange->stage = Exchange::Stage::running;
        }
        // Should the command throw, the worker is still released (without a reply).
        struct Release {
            Exchange& exchange;
            std::optional<ControlReply> reply;
            ~Release() {
                std::lock_guard lock(exchange.mutex);
                exchange.reply = std::move(reply);
                exchange.stage = Exchange::Stage::done;
                exchange.changed.notify_all();
            }
        } release{*exchange, std::nullopt};
        release.reply = runControlCommand(args, hooks);
    });
    std::unique_lock lock(exchange->mutex);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    // The timeout covers only the wait for the main thread to pick the command up. With 10.0, a
    // command still queued after ten seconds is abandoned.
    exchange->changed.wait_until(lock, deadline, [&] { return exchange->stage != Exchange::Stage::waiting; });
    if (exchange->stage == Exchange::Stage::waiting) {
        exchange->stage = Exchange::Stage::abandoned;
        return std::nullopt;
    }
    // Once running, the command cannot be withdrawn, so this wait has no deadline and the client
    // gets the real result however long it takes.
    exchange->changed.wait(lock, [&] {
        return exchange->stage == Exchange::Stage::done || exchange->stage == Exchange::Stage::abandoned;
    });
    return std::move(exchange->reply);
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

// Works in a fixed order: refuse new work, wake blocked threads, join the accept thread, join the
// workers, then remove the file.
VistrelIPCServer::~VistrelIPCServer() {
    if (!shared_) return;
    std::map<std::uint64_t, Shared::Connection> connections;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->closing = true;
        // Shutting down wakes a blocked accept and blocked reads without closing
        // descriptors another thread still uses.
        ::shutdown(shared_->listenFd.get(), SHUT_RDWR);
        for (auto& [id, connection] : shared_->connections) {
            if (connection.fd >= 0) ::shutdown(connection.fd, SHUT_RDWR);
            if (auto exchange = connection.exchange) {
                std::lock_guard exchangeLock(exchange->mutex);
                // Without this, a worker would wait for a main queue that cannot advance while the
                // main thread is in this destructor. A running command is left to finish.
                if (exchange->stage == Exchange::Stage::waiting) exchange->stage = Exchange::Stage::abandoned;
                exchange->changed.notify_all();
            }
        }
    }
    // Must come before the connections are taken, because this thread is the one that adds them.
    if (acceptThread_.joinable()) acceptThread_.join();
    {
        std::lock_guard lock(shared_->mutex);
        // Taken out so the joins run without the lock; each worker needs it at the end of serve,
        // and joining while holding it would deadlock.
        connections.swap(shared_->connections);
        shared_->finished.clear();
    }
    for (auto& [id, connection] : connections) {
        if (connection.thread.joinable()) connection.thread.join();
    }
    // Remove the file only while it is still the one this server linked.
    struct stat info {};
    // Comparing device and inode spares a socket that another process has since put at the same
    // path.
    if (::lstat(options_.socketPath.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_dev == socketDevice_ &&
        info.st_ino == socketInode_) {
        ::unlink(options_.socketPath.c_str());
    }
}

// start copies the hooks into Shared, so hooks set later do not reach a server already started.
void VistrelIPCServer::setHooks(ControlHooks hooks) { options_.hooks = std::move(hooks); }

VistrelIPCServer::StartResult VistrelIPCServer::start() {
    // Holds even after the accept loop has ended, so one object starts at most once successfully.
    if (shared_) return StartResult::alreadyStarted;
    MainQueue* queue = options_.mainQueue ? options_.mainQueue : Platform::current().mainQueue;
    // Checked before the socket is opened, so this failure leaves no file behind.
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
    // Remembers which file was linked, for the destructor's check before it unlinks.
    if (::lstat(options_.socketPath.c_str(), &info) == 0) {
        socketDevice_ = info.st_dev;
        socketInode_ = info.st_ino;
    }
    shared_ = std::make_shared<Shared>();
    shared_->mainQueue = queue;
    shared_->hooks = options_.hooks;
    shared_->timeoutSeconds = options_.timeoutSeconds;
    shared_->listenFd = std::move(opened.fd);
    // Comes last, since the thread reads the fields set above as soon as it runs.
    acceptThread_ = std::thread([state = shared_] { state->acceptLoop(); });
    return StartResult::listening;
}

bool VistrelIPCServer::isListening() const { return shared_ && !shared_->acceptEnded; }

}  // namespace vistrel

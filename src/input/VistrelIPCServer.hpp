#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "input/ControlHooks.hpp"
#include "input/UnixListeningSocket.hpp"

namespace vistrel {

class MainQueue;

// The control socket: scripts drive Vistrel through a UNIX stream socket,
// one JSON request per connection ({"args": ["zoom", "3"]}), answered with
// one pretty-printed JSON object before the connection closes. Commands run
// on the main queue through the same store operations as the hotkeys.
//
// Only the user who runs Vistrel can talk to it: the socket file is 0600 from
// the moment it appears, and a peer with another user ID (root included) is
// closed without a reply.
//
// Threads: an accept loop of its own, and one worker per connection that
// reads the request, hands the command to the main queue and waits for it.
// A worker gives up, closing without a reply, when the request does not
// arrive or the main queue does not take the command within the time-out;
// a command it gave up on is never run afterwards. Once the main thread has
// taken a command, the worker waits for it however long it runs.
class VistrelIPCServer {
public:
    struct Options {
        std::string socketPath;              // empty: defaultSocketPath()
        MainQueue* mainQueue = nullptr;      // null: the installed platform's, read by start()
        ControlHooks hooks;
        double timeoutSeconds = 10.0;
    };
    enum class StartResult { listening, alreadyStarted, noMainQueue, pathTooLong, pathTaken, socketFailed };

    static constexpr int kBacklog = 8;

    // "/tmp/vistrel-" + the real user ID + ".sock".
    static std::string defaultSocketPath();
    // The process-wide server at the default path; never destroyed.
    static VistrelIPCServer& shared();

    VistrelIPCServer();
    explicit VistrelIPCServer(Options options);
    // Stops accepting, wakes and joins every worker (closing their
    // connections without a reply) and removes the socket file. Main thread.
    ~VistrelIPCServer();
    VistrelIPCServer(const VistrelIPCServer&) = delete;
    VistrelIPCServer& operator=(const VistrelIPCServer&) = delete;

    // Sets what the commands act on. Before start() only.
    void setHooks(ControlHooks hooks);
    // Binds and listens, then starts the accept loop. Any failure leaves the
    // server off and the rest of the application unaffected; only a path
    // taken by something that is not a socket is reported (on standard
    // output), since nothing else would tell the user why scripts fail.
    StartResult start();
    bool isListening() const;
    const std::string& sockPath() const { return options_.socketPath; }

    struct Shared;  // what the accept loop and the workers share

private:
    Options options_;
    std::shared_ptr<Shared> shared_;
    std::thread acceptThread_;
    // The socket file this server linked, so that only that file is removed.
    std::uint64_t socketDevice_ = 0;
    std::uint64_t socketInode_ = 0;
};

}  // namespace vistrel

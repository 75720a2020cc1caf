#pragma once

#include <cstddef>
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
// Threads: one loop of its own, which accepts, reads each request, hands
// its command to the main queue and sends the reply; no thread is held per
// client. A client is closed without a reply when its request does not arrive
// or the main queue does not take the command within the time-out; a command
// given up on is never run afterwards. Once the main thread has taken a
// command, its reply is sent however long it runs. At most kMaxConnections
// clients are held at once: when more connect, the one that has waited
// longest without sending anything is closed, so that idle connections never
// keep a working client out.
class VistrelIPCServer {
public:
    struct Options {
        std::string socketPath;              // empty: defaultSocketPath()
        MainQueue* mainQueue = nullptr;      // null: the installed platform's, read by start()
        ControlHooks hooks;
        double timeoutSeconds = 10.0;
    };
    enum class StartResult { listening, alreadyStarted, noMainQueue, pathTooLong, pathTaken, socketFailed };

    static constexpr int kBacklog = 64;
    static constexpr std::size_t kMaxConnections = 256;

    // "/tmp/vistrel-" + the real user ID + ".sock".
    static std::string defaultSocketPath();
    // The process-wide server at the default path; never destroyed.
    static VistrelIPCServer& shared();

    VistrelIPCServer();
    explicit VistrelIPCServer(Options options);
    // Stops as stop() does. Main thread.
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
    // Stops the loop, closes every client without a reply (commands the main
    // queue has not taken yet never run) and removes the socket file, so
    // that a process on its way out leaves nothing for scripts to find.
    // Nothing happens before start() or after the first stop(). Main thread.
    void stop();
    // Removes the socket file while it is still the one this server linked,
    // and nothing else: for an exit that cannot wait for the loop.
    void removeSocketFile() const;
    const std::string& sockPath() const { return options_.socketPath; }

    struct Shared;  // the loop's state, shared with the commands it queued

private:
    Options options_;
    std::shared_ptr<Shared> shared_;
    std::thread loopThread_;
    bool stopped_ = false;
    // The socket file this server linked, so that only that file is removed.
    std::uint64_t socketDevice_ = 0;
    std::uint64_t socketInode_ = 0;
};

}  // namespace vistrel

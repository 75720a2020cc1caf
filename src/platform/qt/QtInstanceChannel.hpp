#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <string>

#include "platform/UniqueFd.hpp"

namespace vistrel {

// One Vistrel per user login, and the request a later launch sends to the
// running one ("show your controls window").
//
// On the D-Bus session bus the running instance owns the well-known name, and
// the request is the signal "reopen" of the interface of the same name, that
// is "com.ostrand.vistrel.reopen". Owning a name is atomic, so two launches
// racing each other can never both win.
//
// Without a session bus (a bare X session, a login over ssh) the instance is
// marked by an exclusive lock on a per-user file, which the kernel drops when
// the process ends however it ends, and the request goes through the running
// instance's control socket as its "open-window" command.
//
// Main thread only.
class QtInstanceChannel final : public QObject {
    Q_OBJECT

public:
    enum class Transport { sessionBus, lockFile };
    enum class Claim { firstInstance, anotherInstanceRuns };

    struct Options {
        QString busName = QStringLiteral("com.ostrand.vistrel");
        QString objectPath = QStringLiteral("/com/ostrand/vistrel");
        QString signalName = QStringLiteral("reopen");
        // Empty: $XDG_RUNTIME_DIR/vistrel.lock, else /tmp/vistrel-<uid>.lock.
        std::string lockPath;
        // The running instance's control socket, for the request without a bus.
        std::string socketPath;
    };

    explicit QtInstanceChannel(Options options);
    ~QtInstanceChannel() override;
    QtInstanceChannel(const QtInstanceChannel&) = delete;
    QtInstanceChannel& operator=(const QtInstanceChannel&) = delete;

    static std::string defaultLockPath();

    // Takes the instance mark. Anything that goes wrong other than another
    // instance holding the mark counts as being first: a broken lock
    // directory must not keep Vistrel from starting.
    Claim claim();
    Transport transport() const { return transport_; }

    // Asks the running instance to show its controls window. Returns once
    // the request has left this process (bus) or been answered (socket);
    // false when it could not be delivered.
    bool requestReopen();

    // Calls `handler` on the main thread for every request from a later
    // launch, for the life of the channel. Without a bus the control socket
    // carries the request, so nothing is observed here.
    void observeReopen(std::function<void()> handler);

private Q_SLOTS:
    void onReopenSignal();

private:
    Claim claimLockFile();

    Options options_;
    Transport transport_ = Transport::sessionBus;
    UniqueFd lockFd_;
    std::function<void()> reopenHandler_;
};

}  // namespace vistrel

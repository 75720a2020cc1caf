/*
 * Decides whether this process is the first instance and carries a later launch's request to the
 * running one. Claiming tries the session bus name first and falls back to a file lock, and it
 * records which transport was used. Sending and observing requests both depend on that record, so
 * claim must come before them. A launch that finds another instance sends the request over the bus
 * as a signal or over the control socket as a command.
 */
#include "QtInstanceChannel.hpp"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace vistrel {

namespace {

// Limits each wait for data, not the whole exchange, so a reply arriving in pieces may take longer
// in total.
constexpr int kSocketTimeoutMs = 5000;

// Sends the control socket's "open-window" command and waits for the reply,
// which the server sends before it closes the connection.
bool askSocketToOpenWindow(const std::string& path) {
    sockaddr_un address{};
    // The path needs room for its closing zero byte, which the copy below includes; a path that
    // fills the array is refused, not cut short.
    if (path.empty() || path.size() >= sizeof(address.sun_path)) return false;
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) return false;
    const std::string request = R"({"args": ["open-window"]})";
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end
    // the process. A partial send counts as failure.
    if (::send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        return false;
    }
    QByteArray reply;
    char buffer[4096];
    for (;;) {
        pollfd ready{fd.get(), POLLIN, 0};
        if (::poll(&ready, 1, kSocketTimeoutMs) <= 0) return false;
        const ssize_t n = ::read(fd.get(), buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        // End of stream or a read error ends the reply, and whatever arrived by then is parsed.
        if (n <= 0) break;
        reply.append(buffer, n);
    }
    // Broken JSON or a missing "ok" becomes false through Qt's empty defaults.
    return QJsonDocument::fromJson(reply).object().value(QStringLiteral("ok")).toBool();
}

}  // namespace

QtInstanceChannel::QtInstanceChannel(Options options) : options_(std::move(options)) {
    if (options_.lockPath.empty()) options_.lockPath = defaultLockPath();
}

QtInstanceChannel::~QtInstanceChannel() = default;

std::string QtInstanceChannel::defaultLockPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative or unset value is ignored. The fallback carries the user id, since /tmp is
    // shared: user 1000 gets /tmp/vistrel-1000.lock.
    if (runtime && runtime[0] == '/') return std::string(runtime) + "/vistrel.lock";
    return "/tmp/vistrel-" + std::to_string(::getuid()) + ".lock";
}

QtInstanceChannel::Claim QtInstanceChannel::claim() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.interface()) {
        // Without queueing, a second launch is told at once that the name is taken and does not
        // become its owner later, when the first one exits.
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus.interface()->registerService(
            options_.busName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
        if (reply.isValid()) {
            // Set even when the name is taken, because the losing launch then sends its request
            // over this same transport.
            transport_ = Transport::sessionBus;
            return reply.value() == QDBusConnectionInterface::ServiceRegistered ? Claim::firstInstance
                                                                                : Claim::anotherInstanceRuns;
        }
        std::cout << "[Vistrel] The session bus refused the instance name ("
                  << reply.error().message().toStdString() << "); using the lock file instead" << std::endl;
    }
    transport_ = Transport::lockFile;
    std::cout << "[Vistrel] No D-Bus session bus: one instance per user through the lock file "
              << options_.lockPath << ", and a later launch asks for the controls window through the control socket's"
              << " \"open-window\"" << std::endl;
    return claimLockFile();
}

QtInstanceChannel::Claim QtInstanceChannel::claimLockFile() {
    // O_NOFOLLOW and the owner check keep another user's file (or a link
    // planted in /tmp) from deciding whether this user's Vistrel may start.
    UniqueFd fd(::open(options_.lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    struct stat info{};
    if (!fd || ::fstat(fd.get(), &info) != 0 || info.st_uid != ::getuid() || !S_ISREG(info.st_mode)) {
        std::cout << "[Vistrel] Cannot use the lock file " << options_.lockPath
                  << "; starting without the single-instance check" << std::endl;
        return Claim::firstInstance;
    }
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK, the one outcome here that proves
    // another instance; other errors let the start go on.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return Claim::anotherInstanceRuns;
        std::cout << "[Vistrel] Cannot lock " << options_.lockPath << ": " << std::strerror(errno)
                  << "; starting without the single-instance check" << std::endl;
        return Claim::firstInstance;
    }
    // The lock lasts as long as this descriptor stays open, so it moves into the member; left in
    // the local, it would be released on return.
    lockFd_ = std::move(fd);
    return Claim::firstInstance;
}

bool QtInstanceChannel::requestReopen() {
    if (transport_ == Transport::sessionBus) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // The bus name doubles as the signal's interface, and observeReopen must subscribe with
        // the same pair of names.
        const QDBusMessage signal =
            QDBusMessage::createSignal(options_.objectPath, options_.busName, options_.signalName);
        if (!bus.send(signal)) return false;
        // The caller exits right after this. A round trip to the bus daemon on
        // the same connection returns only after the signal ahead of it has
        // been written, so the signal cannot be lost with the process.
        bus.interface()->isServiceRegistered(options_.busName);
        return true;
    }
    return askSocketToOpenWindow(options_.socketPath);
}

void QtInstanceChannel::observeReopen(std::function<void()> handler) {
    reopenHandler_ = std::move(handler);
    // The transport starts out as the session bus, so this test means something only after claim
    // has run.
    if (transport_ != Transport::sessionBus) return;
    // Empty service and path: a request from any sender and any object counts.
    QDBusConnection::sessionBus().connect(QString(), QString(), options_.busName, options_.signalName, this,
                                          SLOT(onReopenSignal()));
}

void QtInstanceChannel::onReopenSignal() {
    if (reopenHandler_) reopenHandler_();
}

}  // namespace vistrel

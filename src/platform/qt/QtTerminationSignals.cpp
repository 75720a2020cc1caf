/*
 * Turns two termination signals into one callback on the event loop through a process-wide pipe.
 * The constructor opens the pipe, attaches a notifier to its read end and installs the handlers;
 * the handler writes a byte, and the notifier then runs deliver(), which reads it back.
 */
#include "platform/qt/QtTerminationSignals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <array>
#include <cerrno>

namespace vistrel::qt {

namespace {

constexpr std::array kWatchedSignals{SIGTERM, SIGINT};

// The pipe's two ends; the handler may only touch what is async-signal-safe.
int signalPipe[2] = {-1, -1};

void writeSignalNumber(int number) {
    // The handler can interrupt code that is about to read errno, so write() must not leave its
    // own value there.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

void setAction(int number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(number, &action, nullptr);
}

const char* nameOf(int number) {
    switch (number) {
        case SIGTERM: return "SIGTERM";
        case SIGINT: return "SIGINT";
        default: return "a signal";
    }
}

}  // namespace

QtTerminationSignals::QtTerminationSignals(Callback onSignal) : onSignal_(std::move(onSignal)) {
    // A pipe already open belongs to another instance; this one then stays unwatching, and its
    // destructor leaves that pipe alone. O_NONBLOCK keeps the handler from blocking on a full pipe
    // and ends deliver()'s read loop once it is drained.
    if (signalPipe[0] >= 0 || ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { deliver(); });
    // Installed last, so that a signal finds the pipe open.
    for (int number : kWatchedSignals) setAction(number, &writeSignalNumber);
    watching_ = true;
}

QtTerminationSignals::~QtTerminationSignals() {
    if (!watching_) return;
    // Default actions return before the pipe closes, so no later signal writes to a closed
    // descriptor.
    for (int number : kWatchedSignals) setAction(number, SIG_DFL);
    notifier_.reset();
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

void QtTerminationSignals::deliver() {
    unsigned char byte = 0;
    while (::read(signalPipe[0], &byte, 1) == 1) {
        // Only the first one is handled the orderly way.
        for (int number : kWatchedSignals) setAction(number, SIG_DFL);
        if (onSignal_) {
            // Moved out first, so further bytes in the pipe find no callback and are only drained.
            Callback callback = std::move(onSignal_);
            onSignal_ = nullptr;
            callback(nameOf(byte));
        }
    }
}

}  // namespace vistrel::qt

#pragma once

#include <functional>
#include <memory>
#include <string_view>

class QSocketNotifier;

namespace vistrel::qt {

// SIGTERM (a session ending, `kill`) and SIGINT (Control+C in the terminal
// Vistrel was started from), handed to the main thread's event loop instead
// of ending the process on the spot: a stage left up would leave a resized
// window at its zoomed size and the pointer caged.
//
// The handler only writes the signal's number to a pipe that the event loop
// watches; the callback then runs on the main thread with the signal's name
// ("SIGTERM"). After the first signal the default action is back, so a
// second one ends the process at once should the orderly way hang.
//
// One instance per process. Construct and destroy on the main thread, with
// a QCoreApplication in place; the destructor restores the default actions.
class QtTerminationSignals {
public:
    using Callback = std::function<void(std::string_view signalName)>;

    explicit QtTerminationSignals(Callback onSignal);
    ~QtTerminationSignals();
    QtTerminationSignals(const QtTerminationSignals&) = delete;
    QtTerminationSignals& operator=(const QtTerminationSignals&) = delete;

    // False when the pipe or the handlers could not be set up; the signals
    // then keep their default action.
    bool isWatching() const { return watching_; }

private:
    void deliver();

    Callback onSignal_;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool watching_ = false;
};

}  // namespace vistrel::qt

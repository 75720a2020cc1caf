#pragma once

#include <utility>

#include "platform/linux/GlibWorker.hpp"

namespace vistrel {

// This process's one connection to the accessibility bus (libatspi), and the
// one thread every libatspi call runs on. The library keeps global state and
// wants a single thread; its events arrive through the worker's GLib loop.
// The readers and watchers that use it post their work with `run`.
//
// Made and destroyed on the main thread, before and after its users.
class AtspiConnection {
public:
    // A libatspi call waits at most this long for an application, so one that
    // hangs delays the worker briefly instead of stopping it.
    static constexpr int callTimeoutMilliseconds = 250;

    AtspiConnection();
    ~AtspiConnection();
    AtspiConnection(const AtspiConnection&) = delete;
    AtspiConnection& operator=(const AtspiConnection&) = delete;

    // Any thread: runs the task on the worker, after what was posted before.
    void run(GlibWorker::Task task) { worker_.async(std::move(task)); }
    // Not on the worker: waits until what was posted so far has run.
    void waitUntilIdle() { worker_.waitUntilIdle(); }
    // Worker only: whether the bus could be reached.
    bool ready() const { return ready_; }

private:
    bool ready_ = false;  // worker only
    GlibWorker worker_{"vistrel-atspi"};
};

}  // namespace vistrel

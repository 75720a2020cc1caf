#pragma once

#include <functional>
#include <memory>

namespace vistrel {

// A handle to work scheduled for later. Cancelling work that already ran, or
// cancelling twice, does nothing.
class ScheduledWork {
public:
    virtual ~ScheduledWork() = default;
    virtual void cancel() = 0;
    virtual bool isCancelled() const = 0;
};

// The main thread's queue: all store, orchestration and panel work runs here.
// Tasks run one at a time, in the order they fall due; tasks due at the same
// moment run in the order they were submitted.
class MainQueue {
public:
    using Task = std::function<void()>;

    virtual ~MainQueue() = default;

    // Runs fn on the main thread soon, and destroys it there once it has
    // run, so it may hold the last reference to main-thread state. Callable
    // from any thread.
    virtual void async(Task fn) = 0;
    // Runs fn on the main thread after the delay. Callable from any thread.
    virtual std::shared_ptr<ScheduledWork> asyncAfter(double seconds, Task fn) = 0;
    // Seconds on a monotonic clock. Callable from any thread.
    virtual double now() const = 0;
    virtual bool isMainThread() const = 0;
};

}  // namespace vistrel

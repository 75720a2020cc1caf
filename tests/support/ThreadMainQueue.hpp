#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/MainQueue.hpp"

namespace vistrel::testing {

// A main queue on the wall clock for tests with real threads (an X event
// thread, a worker): other threads submit, and the test thread, which is the
// main thread, runs the work while it waits for a condition.
class ThreadMainQueue final : public MainQueue {
public:
    ThreadMainQueue();

    void async(Task fn) override;
    std::shared_ptr<ScheduledWork> asyncAfter(double seconds, Task fn) override;
    double now() const override;
    bool isMainThread() const override;

    // Runs due work until the condition holds (checked after every task and
    // whenever work arrives) or the time-out passes. Returns the condition's
    // final value. Main thread only.
    bool runUntil(const std::function<bool()>& condition, double timeoutSeconds);
    // Runs work for the given time; for checking that something does *not* happen.
    void runFor(double seconds);

private:
    struct Entry {
        double due = 0.0;
        std::uint64_t order = 0;
        Task task;
        std::shared_ptr<ScheduledWork> handle;
    };
    bool popDue(Entry& out);

    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    const std::thread::id mainThread_ = std::this_thread::get_id();
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Entry> entries_;
    std::uint64_t nextOrder_ = 0;
};

}  // namespace vistrel::testing

#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/MainQueue.hpp"

namespace vistrel {

// The demo's main queue: the thread that made it runs the work, in due
// order, while it waits for the demo to end.
class DemoMainQueue final : public MainQueue {
public:
    void async(Task fn) override;
    std::shared_ptr<ScheduledWork> asyncAfter(double seconds, Task fn) override;
    double now() const override;
    bool isMainThread() const override { return std::this_thread::get_id() == mainThread_; }

    // Runs work until `done` holds or the time is up (checked at least every 20 ms).
    void runUntil(const std::function<bool()>& done, double seconds);

private:
    struct Work;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    const std::thread::id mainThread_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::condition_variable wake_;
    // Keyed by (due time, submission order): tasks due together run in order.
    std::map<std::pair<double, std::uint64_t>, std::pair<Task, std::shared_ptr<ScheduledWork>>> work_;
    std::uint64_t order_ = 0;
};

}  // namespace vistrel

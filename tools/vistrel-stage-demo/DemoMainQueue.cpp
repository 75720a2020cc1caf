/*
 * Keeps tasks in a mutex-guarded map sorted by due time and runs them one at a time on the thread
 * that calls runUntil. asyncAfter inserts under the lock and wakes that loop. The handle it
 * returns shares a cancel flag, which the loop reads just before it would run the task.
 */
#include "DemoMainQueue.hpp"

#include <algorithm>
#include <atomic>

namespace vistrel {

namespace {

class DemoWork final : public ScheduledWork {
public:
    void cancel() override { cancelled_.store(true); }
    bool isCancelled() const override { return cancelled_.load(); }

private:
    std::atomic<bool> cancelled_{false};
};

}  // namespace

void DemoMainQueue::async(Task fn) { asyncAfter(0.0, std::move(fn)); }

std::shared_ptr<ScheduledWork> DemoMainQueue::asyncAfter(double seconds, Task fn) {
    auto handle = std::make_shared<DemoWork>();
    {
        std::lock_guard lock(mutex_);
        work_.emplace(std::make_pair(now() + std::max(seconds, 0.0), order_++), std::make_pair(std::move(fn), handle));
    }
    wake_.notify_all();
    return handle;
}

double DemoMainQueue::now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void DemoMainQueue::runUntil(const std::function<bool()>& done, double seconds) {
    const double deadline = now() + seconds;
    while (!done() && now() < deadline) {
        Task task;
        std::shared_ptr<ScheduledWork> handle;
        {
            std::unique_lock lock(mutex_);
            const double t = now();
            if (work_.empty() || work_.begin()->first.first > t) {
                const double next = work_.empty() ? deadline : work_.begin()->first.first;
                // A task due in 5 ms gives a 5 ms wait, one due in 3 s gives 20 ms, because `done`
                // can turn true without a notify.
                const double wait = std::clamp(std::min(next, deadline) - t, 0.0, 0.02);
                wake_.wait_for(lock, std::chrono::duration<double>(wait));
                continue;
            }
            // Taken out under the lock but run after its release, so a task can itself call async.
            auto first = work_.begin();
            task = std::move(first->second.first);
            handle = std::move(first->second.second);
            work_.erase(first);
        }
        if (!handle->isCancelled()) task();
    }
}

}  // namespace vistrel

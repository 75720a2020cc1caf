/*
 * Runs submitted work on the thread that built the queue, against the steady clock. Any thread may
 * add entries under the mutex; runUntil() takes the due ones out through popDue() and runs them,
 * sleeping on the condition variable in between.
 */
#include "ThreadMainQueue.hpp"

#include <algorithm>
#include <stdexcept>

#include "platform/CancellableWork.hpp"

namespace vistrel::testing {

ThreadMainQueue::ThreadMainQueue() = default;

void ThreadMainQueue::async(Task fn) { asyncAfter(0.0, std::move(fn)); }

std::shared_ptr<ScheduledWork> ThreadMainQueue::asyncAfter(double seconds, Task fn) {
    auto handle = std::make_shared<CancellableWork>();
    {
        std::lock_guard lock(mutex_);
        // A negative delay counts as zero. The rising order number lets entries with the same due
        // time run in the order they were submitted.
        entries_.push_back({now() + std::max(seconds, 0.0), nextOrder_++, std::move(fn), handle});
    }
    wake_.notify_all();
    return handle;
}

double ThreadMainQueue::now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

bool ThreadMainQueue::isMainThread() const { return std::this_thread::get_id() == mainThread_; }

// Moves the entry out under the lock, so the caller runs its task unlocked and the task can itself
// submit work.
bool ThreadMainQueue::popDue(Entry& out) {
    std::lock_guard lock(mutex_);
    const double t = now();
    auto earliest = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->due > t) continue;
        if (earliest == entries_.end() || it->due < earliest->due ||
            (it->due == earliest->due && it->order < earliest->order))
            earliest = it;
    }
    if (earliest == entries_.end()) return false;
    out = std::move(*earliest);
    entries_.erase(earliest);
    return true;
}

bool ThreadMainQueue::runUntil(const std::function<bool()>& condition, double timeoutSeconds) {
    if (!isMainThread()) throw std::logic_error("ThreadMainQueue driven off its main thread");
    const double deadline = now() + timeoutSeconds;
    for (;;) {
        Entry entry;
        while (popDue(entry)) {
            if (!entry.handle->isCancelled()) entry.task();
            if (condition()) return true;
        }
        // Also checked when nothing was due, so a condition that already holds succeeds even with
        // a time-out of zero.
        if (condition()) return true;
        const double t = now();
        if (t >= deadline) return false;
        std::unique_lock lock(mutex_);
        double wakeAt = deadline;
        // Work submitted since the last popDue() is seen here, under the lock. With t at 1.000, an
        // entry due at 1.005 gives a 5 ms wait, and one due at 2.000 gives the 20 ms slice.
        for (const auto& e : entries_) wakeAt = std::min(wakeAt, e.due);
        // Short slices as well, so conditions that do not depend on queued
        // work (the X server's state) are polled too.
        wakeAt = std::min(wakeAt, t + 0.02);
        wake_.wait_for(lock, std::chrono::duration<double>(std::max(wakeAt - t, 0.0)));
    }
}

void ThreadMainQueue::runFor(double seconds) {
    runUntil([] { return false; }, seconds);
}

}  // namespace vistrel::testing

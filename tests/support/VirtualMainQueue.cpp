/*
 * Keeps a clock that moves only when advance() is called, and runs queued work at its due time on
 * that clock. The mutex guards the entries, the clock and the main thread's identity, but is
 * released while a task runs, so tasks can submit more work.
 */
#include "VirtualMainQueue.hpp"

#include <algorithm>
#include <stdexcept>

#include "platform/CancellableWork.hpp"

namespace vistrel::testing {

VirtualMainQueue::VirtualMainQueue() : mainThread_(std::this_thread::get_id()) {}

void VirtualMainQueue::async(Task fn) { asyncAfter(0.0, std::move(fn)); }

std::shared_ptr<ScheduledWork> VirtualMainQueue::asyncAfter(double seconds, Task fn) {
    auto handle = std::make_shared<CancellableWork>();
    std::lock_guard lock(mutex_);
    entries_.push_back({now_ + std::max(seconds, 0.0), nextOrder_++, std::move(fn), handle});
    return handle;
}

double VirtualMainQueue::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

bool VirtualMainQueue::isMainThread() const {
    std::lock_guard lock(mutex_);
    return std::this_thread::get_id() == mainThread_;
}

void VirtualMainQueue::adoptCurrentThreadAsMain() {
    std::lock_guard lock(mutex_);
    mainThread_ = std::this_thread::get_id();
}

bool VirtualMainQueue::popDue(double limit, Entry& out) {
    std::lock_guard lock(mutex_);
    auto earliest = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->due > limit) continue;
        if (earliest == entries_.end() || it->due < earliest->due ||
            (it->due == earliest->due && it->order < earliest->order)) {
            earliest = it;
        }
    }
    if (earliest == entries_.end()) return false;
    out = std::move(*earliest);
    entries_.erase(earliest);
    // The clock steps to each entry's due time before its task runs, so delays set inside a task
    // count from that instant. The max stops it going back for an entry that another thread added
    // just before advance() set its final time.
    now_ = std::max(now_, out.due);
    return true;
}

int VirtualMainQueue::runPending() { return advance(0.0); }

int VirtualMainQueue::advance(double seconds) {
    if (!isMainThread()) throw std::logic_error("VirtualMainQueue driven off its main thread");
    double limit = 0.0;
    {
        std::lock_guard lock(mutex_);
        // The limit is fixed once. Advancing 1.0 from 10.0 gives 11.0: a task due at 10.4 that
        // submits work 0.5 later sees it run at 10.9, while work 0.7 later, at 11.1, stays queued.
        limit = now_ + std::max(seconds, 0.0);
    }
    int ran = 0;
    Entry entry;
    while (popDue(limit, entry)) {
        if (entry.handle->isCancelled()) continue;
        entry.task();
        ++ran;
    }
    std::lock_guard lock(mutex_);
    now_ = limit;
    return ran;
}

std::size_t VirtualMainQueue::pendingCount() const {
    std::lock_guard lock(mutex_);
    // Cancelled entries stay in the list until their due time comes, so they have to be left out
    // here.
    return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(),
                                                  [](const Entry& e) { return !e.handle->isCancelled(); }));
}

}  // namespace vistrel::testing

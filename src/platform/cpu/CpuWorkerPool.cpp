/*
 * Splits a job into numbered parts that the calling thread and a fixed set of workers take from a
 * shared counter until none is left. run publishes the job under the mutex, wakes the workers,
 * takes parts itself and waits for the rest. The pool holds one job at a time, so calls to run
 * must not overlap or nest.
 */
#include "platform/cpu/CpuWorkerPool.hpp"

#include <algorithm>

namespace vistrel {

CpuWorkerPool::CpuWorkerPool(int threads) {
    // The caller works as thread 0, so 4 threads mean 3 workers, numbered 1 to 3.
    const int extra = std::max(threads, 1) - 1;
    workers_.reserve(static_cast<std::size_t>(extra));
    for (int i = 0; i < extra; ++i) workers_.emplace_back([this, i] { workerLoop(i + 1); });
}

CpuWorkerPool::~CpuWorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& worker : workers_) worker.join();
}

void CpuWorkerPool::run(int parts, const Part& part) {
    if (parts <= 0) return;
    if (workers_.empty() || parts == 1) {
        for (int i = 0; i < parts; ++i) part(i, 0);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        part_ = &part;
        parts_ = parts;
        nextPart_ = 0;
        unfinished_ = parts;
        ++generation_;
    }
    wake_.notify_all();
    takeParts(0);
    // The job's parts are all done, but a worker may still be on its way
    // out of takeParts; `part` must outlive that.
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return unfinished_ == 0 && busyWorkers_ == 0; });
    part_ = nullptr;
}

void CpuWorkerPool::takeParts(int thread) {
    std::unique_lock lock(mutex_);
    // A worker that wakes late finds no part left and never touches part_, which may be null by
    // then.
    while (nextPart_ < parts_) {
        const int index = nextPart_++;
        const Part* part = part_;
        lock.unlock();
        (*part)(index, thread);
        lock.lock();
        if (--unfinished_ == 0) done_.notify_all();
    }
}

void CpuWorkerPool::workerLoop(int thread) {
    std::uint64_t seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
        if (stopping_) return;
        seen = generation_;
        ++busyWorkers_;
        lock.unlock();
        takeParts(thread);
        lock.lock();
        if (--busyWorkers_ == 0) done_.notify_all();
    }
}

}  // namespace vistrel

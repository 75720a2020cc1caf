#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vistrel {

// A fixed set of threads that run the parts of one job together with the
// calling thread, so a frame costs no thread creation. Parts are handed out
// in order from a shared counter; run() returns when every part is done.
//
// One job at a time: run() is called from one thread (the render queue).
class CpuWorkerPool {
public:
    // A part of a job: its index, and the index of the thread running it
    // (0 is the caller, 1.. the pool's threads), for per-thread scratch.
    using Part = std::function<void(int part, int thread)>;

    // threads: how many threads work on a job in all, caller included; at least 1.
    explicit CpuWorkerPool(int threads);
    ~CpuWorkerPool();
    CpuWorkerPool(const CpuWorkerPool&) = delete;
    CpuWorkerPool& operator=(const CpuWorkerPool&) = delete;

    int threads() const { return static_cast<int>(workers_.size()) + 1; }
    void run(int parts, const Part& part);

private:
    void workerLoop(int thread);
    // Takes parts until none are left.
    void takeParts(int thread);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const Part* part_ = nullptr;
    int parts_ = 0;
    int nextPart_ = 0;
    int unfinished_ = 0;
    int busyWorkers_ = 0;
    std::uint64_t generation_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace vistrel

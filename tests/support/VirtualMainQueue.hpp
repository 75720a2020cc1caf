#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/MainQueue.hpp"

namespace vistrel::testing {

// A main queue on a virtual clock. Nothing runs until the test says so:
// runPending() runs what is due now, advance(seconds) moves the clock and runs
// everything that falls due on the way, in due order. Timers are therefore
// tested to the exact instant and without sleeping.
//
// The thread that constructs the queue is its main thread. Work may be
// submitted from any thread; it is only ever run on the thread that calls
// runPending/advance, which must be the main thread.
class VirtualMainQueue final : public MainQueue {
public:
    VirtualMainQueue();

    void async(Task fn) override;
    std::shared_ptr<ScheduledWork> asyncAfter(double seconds, Task fn) override;
    double now() const override;
    bool isMainThread() const override;

    // Runs every task due at the current time, including tasks those tasks
    // submit for now. Returns how many ran.
    int runPending();
    // Moves the clock forward, running due work at each instant it falls due.
    int advance(double seconds);
    // Tasks submitted and neither run nor cancelled.
    std::size_t pendingCount() const;
    // Makes the calling thread the main thread (for tests that build the queue
    // on one thread and drive it from another).
    void adoptCurrentThreadAsMain();

private:
    struct Entry {
        double due = 0.0;
        std::uint64_t order = 0;
        Task task;
        std::shared_ptr<ScheduledWork> handle;
    };

    // Removes and returns the earliest entry due at or before `limit`.
    bool popDue(double limit, Entry& out);

    mutable std::mutex mutex_;
    double now_ = 0.0;
    std::uint64_t nextOrder_ = 0;
    std::vector<Entry> entries_;
    std::thread::id mainThread_;
};

}  // namespace vistrel::testing

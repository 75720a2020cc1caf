#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/MainQueue.hpp"

namespace vistrel::testing {

// Where the contract-checking fakes write down every misuse they see: a call
// on the wrong thread, a double stop, a panel left on screen. Thread-safe. A
// fixture checks it is empty in TearDown, so a violation fails the test even
// when it happened on a worker thread.
class ContractLog {
public:
    void record(std::string violation) const {
        std::lock_guard lock(mutex_);
        violations_.push_back(std::move(violation));
    }
    std::vector<std::string> violations() const {
        std::lock_guard lock(mutex_);
        return violations_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        violations_.clear();
    }
    // Records a violation unless called on the main thread.
    void requireMainThread(const MainQueue& queue, const char* what) const {
        if (!queue.isMainThread()) record(std::string(what) + " called off the main thread");
    }

private:
    mutable std::mutex mutex_;
    mutable std::vector<std::string> violations_;
};

}  // namespace vistrel::testing

#pragma once

#include <atomic>

#include "platform/MainQueue.hpp"

namespace vistrel {

// The plain cancellation flag every queue implementation hands out.
class CancellableWork final : public ScheduledWork {
public:
    void cancel() override { cancelled_.store(true); }
    bool isCancelled() const override { return cancelled_.load(); }

private:
    std::atomic<bool> cancelled_{false};
};

}  // namespace vistrel

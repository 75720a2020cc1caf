#pragma once

#include <memory>

#include "orchestration/VistrelCore.hpp"

namespace vistrel::testing {

// A test's application core, read like the store it mostly is: `*store` and
// `store->` reach the store, `core()` the rest.
class CoreHandle {
public:
    void reset(std::unique_ptr<VistrelCore> core = nullptr) { core_ = std::move(core); }
    VistrelStore& operator*() const { return core_->store(); }
    VistrelStore* operator->() const { return &core_->store(); }
    explicit operator bool() const { return core_ != nullptr; }
    VistrelCore& core() const { return *core_; }

private:
    std::unique_ptr<VistrelCore> core_;
};

}  // namespace vistrel::testing

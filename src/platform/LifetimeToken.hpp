#pragma once

#include <memory>

namespace vistrel {

// Work that may outlive its owner (a queued callback, a fetch, a timer)
// carries a watch of the owner's token and does nothing once the watch has
// expired. Expiry is only meaningful on the thread that destroys the owner:
// work on other threads must hand over to that thread before looking.
class LifetimeToken {
public:
    using Watch = std::weak_ptr<void>;

    LifetimeToken() = default;
    // A copy of an owner is a different owner.
    LifetimeToken(const LifetimeToken&) : LifetimeToken() {}
    LifetimeToken& operator=(const LifetimeToken&) { return *this; }

    Watch watch() const { return token_; }

private:
    std::shared_ptr<int> token_ = std::make_shared<int>(0);
};

}  // namespace vistrel

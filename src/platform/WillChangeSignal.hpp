#pragma once

#include <functional>
#include <map>
#include <utility>

namespace vistrel {

// Tells its subscribers that its owner is about to change, so views can
// re-read it. Main thread only, like the owners that use it.
class WillChangeSignal {
public:
    using Subscriber = std::function<void()>;

    // A token for unsubscribe; tokens are never reused.
    int subscribe(Subscriber subscriber) {
        const int token = nextToken_++;
        subscribers_.emplace(token, std::move(subscriber));
        return token;
    }
    void unsubscribe(int token) { subscribers_.erase(token); }

    void notify() const {
        // Copied, so a subscriber may unsubscribe itself while being notified.
        const auto subscribers = subscribers_;
        for (const auto& [token, subscriber] : subscribers) subscriber();
    }

private:
    std::map<int, Subscriber> subscribers_;
    int nextToken_ = 1;
};

}  // namespace vistrel

#pragma once

#include <memory>
#include <vector>

#include "platform/KeyEventMonitors.hpp"

namespace vistrel {
class MainQueue;
}

namespace vistrel::x11 {

class X11EventThread;

// Global key observers over XInput 2 raw key events on the root window: they
// see every key, during other clients' grabs too, and consume nothing. Each
// event is handed to the main queue as one task that runs the observers in
// the order they were added, so observers see events in event order.
class X11KeyMonitors final : public KeyEventMonitors {
public:
    X11KeyMonitors(X11EventThread& events, MainQueue& queue);

    void observeFlagsChanged(Handler handler) override;
    void observeKeyDown(Handler handler) override;
    // False when the server offers no raw key events; observers then hear nothing.
    bool isObserving() const;

private:
    struct Observers {
        std::vector<Handler> flagsChanged;
        std::vector<Handler> keyDown;
    };

    X11EventThread& events_;
    // Main thread only; shared with the queued tasks.
    std::shared_ptr<Observers> observers_ = std::make_shared<Observers>();
};

}  // namespace vistrel::x11

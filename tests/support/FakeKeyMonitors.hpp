/*
 * Handlers collect in two lists, one for modifier changes and one for key presses, and each
 * simulated event calls its own list in the order of registration. Nothing removes a handler.
 */
#pragma once

#include <vector>

#include "platform/KeyEventMonitors.hpp"

namespace vistrel::testing {

// Key monitors a test feeds by hand, as the desktop would on the main thread.
class FakeKeyMonitors final : public KeyEventMonitors {
public:
    void observeFlagsChanged(Handler handler) override { flagsHandlers_.push_back(std::move(handler)); }
    void observeKeyDown(Handler handler) override { keyDownHandlers_.push_back(std::move(handler)); }

    void flagsChanged(std::uint64_t flags) {
        // Key code 0 is a filler here, as a modifier change is described by its flags.
        KeyboardEvent event{KeyboardEvent::Type::flagsChanged, 0, flags, false};
        for (auto& h : flagsHandlers_) h(event);
    }
    void keyDown(std::uint16_t keyCode) {
        KeyboardEvent event{KeyboardEvent::Type::keyDown, keyCode, 0, false};
        for (auto& h : keyDownHandlers_) h(event);
    }
    // Counts registrations, so one observer listening to both kinds adds two.
    std::size_t observerCount() const { return flagsHandlers_.size() + keyDownHandlers_.size(); }

private:
    std::vector<Handler> flagsHandlers_;
    std::vector<Handler> keyDownHandlers_;
};

}  // namespace vistrel::testing

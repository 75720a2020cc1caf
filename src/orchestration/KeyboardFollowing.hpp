#pragma once

#include <functional>

#include "platform/KeyboardFocusEvents.hpp"
#include "platform/LifetimeToken.hpp"

namespace vistrel {

class MainQueue;
class StageCommands;

// Hands the places the keyboard goes to the stage, on the main thread, with
// the switches, mode and rest delay the settings hold at that moment. While
// no stage runs, or both switches are off, a place is dropped here.
class KeyboardFollowing {
public:
    // The commands as they are now; null while the core is not built yet.
    using CommandsNow = std::function<StageCommands*()>;

    KeyboardFollowing(KeyboardFocusEvents& source, MainQueue& mainQueue, CommandsNow commands);
    ~KeyboardFollowing();
    KeyboardFollowing(const KeyboardFollowing&) = delete;
    KeyboardFollowing& operator=(const KeyboardFollowing&) = delete;

private:
    void follow(const TrackedTarget& target);  // main thread

    KeyboardFocusEvents& source_;
    MainQueue& mainQueue_;  // outlives this
    CommandsNow commands_;
    const LifetimeToken lifetime_;
};

}  // namespace vistrel

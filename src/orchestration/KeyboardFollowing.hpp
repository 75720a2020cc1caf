#pragma once

#include "platform/KeyboardFocusEvents.hpp"
#include "platform/LifetimeToken.hpp"

namespace vistrel {

class MainQueue;
class MotionPreference;
class StageCommands;

// Hands the places the keyboard goes to the stage, on the main thread, with
// the switches, mode and rest delay the settings hold at that moment, and
// the desktop's wish for reduced motion.
//
// The keyboard is watched only while a stage runs with a switch on: while
// anyone listens, every accessible application on the desktop sends its
// focus and caret moves over the bus, which costs them and the worker here
// for nothing when no stage could follow. Main thread only.
class KeyboardFollowing {
public:
    // The motion preference may be null: a desktop that cannot say asks for nothing.
    KeyboardFollowing(KeyboardFocusEvents& source, MainQueue& mainQueue, MotionPreference* motion);
    ~KeyboardFollowing();
    KeyboardFollowing(const KeyboardFollowing&) = delete;
    KeyboardFollowing& operator=(const KeyboardFollowing&) = delete;

    // Follows for these commands' stage from now on; they must outlive
    // this. Called once, when the application's core exists.
    void attach(StageCommands& commands);

private:
    bool wanted() const;
    void updateWatch();
    void follow(const TrackedTarget& target);

    KeyboardFocusEvents& source_;
    MainQueue& mainQueue_;      // outlives this
    MotionPreference* motion_;  // outlives this; may be null
    StageCommands* commands_ = nullptr;
    int subscription_ = 0;
    bool watching_ = false;
    bool updateQueued_ = false;
    const LifetimeToken lifetime_;
};

}  // namespace vistrel

#include "orchestration/KeyboardFollowing.hpp"

#include "model/VistrelStore.hpp"
#include "orchestration/StageCommands.hpp"
#include "platform/MainQueue.hpp"
#include "platform/MotionPreference.hpp"
#include "stage/StageControl.hpp"

namespace vistrel {

KeyboardFollowing::KeyboardFollowing(KeyboardFocusEvents& source, MainQueue& mainQueue, MotionPreference* motion)
    : source_(source), mainQueue_(mainQueue), motion_(motion) {}

KeyboardFollowing::~KeyboardFollowing() {
    if (commands_) commands_->store().unsubscribe(subscription_);
    if (watching_) source_.stopWatching();
}

void KeyboardFollowing::attach(StageCommands& commands) {
    commands_ = &commands;
    // The store tells before it changes: what changed is read once it has.
    subscription_ = commands.store().subscribe([this, alive = lifetime_.watch()] {
        if (updateQueued_) return;
        updateQueued_ = true;
        mainQueue_.async([this, alive] {
            if (alive.expired()) return;
            updateQueued_ = false;
            updateWatch();
        });
    });
    updateWatch();
}

bool KeyboardFollowing::wanted() const {
    const VistrelStore& store = commands_->store();
    return store.stageActive() && (store.focusTrackingEnabled() || store.caretTrackingEnabled());
}

void KeyboardFollowing::updateWatch() {
    const bool wanted = this->wanted();
    if (wanted == watching_) return;
    watching_ = wanted;
    if (!wanted) {
        source_.stopWatching();
        return;
    }
    // The handler may still run on the source's thread after this object is
    // gone: it touches only the queue and the watch.
    source_.watch([this, &queue = mainQueue_, alive = lifetime_.watch()](const TrackedTarget& target) {
        queue.async([this, alive, target] {
            if (!alive.expired()) follow(target);
        });
    });
}

void KeyboardFollowing::follow(const TrackedTarget& target) {
    // A place told just before the watch ended may still arrive.
    if (!watching_ || !wanted()) return;
    const VistrelStore& store = commands_->store();
    TrackingPrefs prefs;
    prefs.switches = {store.focusTrackingEnabled(), store.caretTrackingEnabled(), store.trackingRestDelay()};
    prefs.mode = store.trackingMode();
    // Asked on each move, so a switch flipped on the desktop counts at once.
    prefs.reduceMotion = motion_ && motion_->prefersReducedMotion();
    commands_->stage().followTarget(target, prefs);
}

}  // namespace vistrel

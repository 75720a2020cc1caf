#include "orchestration/KeyboardFollowing.hpp"

#include <utility>

#include "model/VistrelStore.hpp"
#include "orchestration/StageCommands.hpp"
#include "platform/MainQueue.hpp"
#include "stage/StageControl.hpp"

namespace vistrel {

KeyboardFollowing::KeyboardFollowing(KeyboardFocusEvents& source, MainQueue& mainQueue, CommandsNow commands)
    : source_(source), mainQueue_(mainQueue), commands_(std::move(commands)) {
    // The handler may still run on the source's thread after this object is
    // gone: it touches only the queue and the watch.
    source_.watch([this, &queue = mainQueue_, alive = lifetime_.watch()](const TrackedTarget& target) {
        queue.async([this, alive, target] {
            if (!alive.expired()) follow(target);
        });
    });
}

KeyboardFollowing::~KeyboardFollowing() { source_.stopWatching(); }

void KeyboardFollowing::follow(const TrackedTarget& target) {
    StageCommands* commands = commands_();
    if (!commands) return;
    const VistrelStore& store = commands->store();
    if (!store.stageActive() || (!store.focusTrackingEnabled() && !store.caretTrackingEnabled())) return;
    TrackingPrefs prefs;
    prefs.switches = {store.focusTrackingEnabled(), store.caretTrackingEnabled(), store.trackingRestDelay()};
    prefs.mode = store.trackingMode();
    commands->stage().followTarget(target, prefs);
}

}  // namespace vistrel

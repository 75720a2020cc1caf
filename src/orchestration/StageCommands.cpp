/*
 * Sets up the command object and holds the helpers its other methods share. Construction checks
 * the required services, seeds the permission flags, connects the store's visual settings to the
 * stage and starts listening to the desktop. Activation events keep track of the last application
 * the user was in, and key events feed the double-tap detection. The remaining helpers answer
 * questions about time, pointer and screens from the services on each call.
 */
#include "orchestration/StageCommands.hpp"

#include <stdexcept>

#include "geometry/DesktopCoords.hpp"
#include "model/VistrelStore.hpp"
#include "platform/DesktopApplications.hpp"
#include "platform/DesktopScreens.hpp"
#include "platform/KeyEventMonitors.hpp"
#include "platform/KeyboardEvent.hpp"
#include "platform/MainQueue.hpp"
#include "platform/RunningApplication.hpp"
#include "stage/StageControl.hpp"

namespace vistrel {

namespace {

// The companion overlay's own activations never count as the user's last application.
constexpr std::string_view kCompanionAppID = "com.velkan.ambient";

}  // namespace

StageCommands::StageCommands(Services services)
    : store_(services.store), stage_(services.stage), services_(std::move(services)) {
    // Tested on the members, since the parameter has been moved from. Services outside this list,
    // such as applications and keyMonitors, may be null and are tested where they are used.
    if (!store_ || !stage_ || !services_.mainQueue || !services_.cues || !services_.targeting ||
        !services_.boxSelector) {
        throw std::invalid_argument("StageCommands needs a store, a stage, a clock, cues, targeting and a box selector");
    }
    seedPermissions();
    store_->setVisualSettingsObserver([this] { syncOverlayPrefs(); });
    installObservers();
    // Pushes the current settings once, as the observer only reports from now on.
    syncOverlayPrefs();
}

// The store's observer captures this without a lifetime watch, so it has to be cleared here, and
// the store must still exist at that point.
StageCommands::~StageCommands() { store_->setVisualSettingsObserver(nullptr); }

void StageCommands::installObservers() {
    // The desktop observers are not removed in the destructor. They hold this watch instead and do
    // nothing once the object is gone.
    const LifetimeToken::Watch alive = lifetime_.watch();
    if (DesktopApplications* apps = services_.applications) {
        apps->observeActivations([this, alive](const RunningApplication& app) {
            if (!alive.expired()) noteActivation(app);
        });
    }
    // One flags-changed observer stands for both the global and the local
    // monitor: the desktop's raw key events already include Vistrel's own
    // windows, and two observers would see every Control press twice.
    if (KeyEventMonitors* monitors = services_.keyMonitors) {
        monitors->observeFlagsChanged([this, alive](const KeyboardEvent& event) {
            if (!alive.expired()) handleModifierEvent(event.flags);
        });
        monitors->observeKeyDown([this, alive](const KeyboardEvent&) {
            if (!alive.expired()) noteKeyDown();
        });
    }
}

// Remembers the last application other than Vistrel and the companion; their activations leave the
// earlier process ID in place. Box zoom passes it on when looking for a target window, so opening
// Vistrel's own panel does not lose the user's application.
void StageCommands::noteActivation(const RunningApplication& app) {
    const DesktopApplications* apps = services_.applications;
    if (apps && app.pid == apps->ownPID()) return;
    if (app.appIdentifier && *app.appIdentifier == kCompanionAppID) return;
    lastNonSelfPID_ = app.pid;
}

// Tap and key times all come from the main queue's clock, so they can be compared with each other.
double StageCommands::now() const { return services_.mainQueue->now(); }

std::optional<ScreenInfo> StageCommands::mainScreen() const { return screens().mainScreen(); }

const DesktopScreens& StageCommands::screens() const { return DesktopCoords::orNoScreens(services_.screens); }

Point StageCommands::pointerGlobal() const { return DesktopCoords::mouseGlobalPoint(screens()); }

std::optional<ScreenInfo> StageCommands::screenContaining(Point globalPoint) const {
    return DesktopCoords::screenContaining(globalPoint, screens());
}

// The primary screen's height is the reference for the conversion and is looked up on each call,
// so a changed screen layout is taken into account.
Rect StageCommands::globalRectOf(const Rect& bottomLeft) const {
    return DesktopCoords::globalRectFromBottomLeft(bottomLeft, DesktopCoords::primaryScreenHeight(screens()));
}

}  // namespace vistrel

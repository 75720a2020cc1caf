// What Vistrel may do on this desktop, and asking for what is missing.
#include "model/PermissionStatus.hpp"
#include "model/VistrelStore.hpp"
#include "orchestration/StageCommands.hpp"
#include "platform/AccessibilityBus.hpp"
#include "platform/DesktopAccessibility.hpp"

namespace vistrel {

// The constructor's first reading. It sets only the two flags, from the trust and capture checks
// alone, whereas refreshPermissions also works out the detailed statuses. Without an accessibility
// service the store keeps the flags it has.
void StageCommands::seedPermissions() {
    if (const DesktopAccessibility* ax = services_.accessibility) {
        store_->setHasAccessibility(ax->isProcessTrusted());
        store_->setHasScreenRecording(ax->preflightScreenCapture());
    }
}

void StageCommands::refreshPermissions() {
    const DesktopAccessibility* ax = services_.accessibility;
    // A platform without an accessibility bus has no such switch to be off.
    const std::optional<bool> busEnabled =
        services_.accessibilityBus ? services_.accessibilityBus->isEnabled() : std::optional<bool>(true);
    const std::vector<std::string> missingForInput = ax ? ax->missingForInput() : std::vector<std::string>{};
    const std::vector<std::string> missingForCapture = ax ? ax->missingForCapture() : std::vector<std::string>{};
    // The statuses are stored before the flags because the flags read granted back from them.
    store_->setAccessibilityStatus(PermissionStatus::accessibility(missingForInput, busEnabled));
    store_->setScreenRecordingStatus(PermissionStatus::screenRecording(missingForCapture));
    // Needs the service, its own check and the status together. Without a service the missing
    // lists are empty, yet both flags still end up false.
    store_->setHasAccessibility(ax && ax->isProcessTrusted() && store_->accessibilityStatus().granted);
    store_->setHasScreenRecording(ax && ax->preflightScreenCapture() && store_->screenRecordingStatus().granted);
}

void StageCommands::requestAccessibility() {
    refreshPermissions();
    if (store_->hasAccessibility()) return;
    AccessibilityBus* bus = services_.accessibilityBus;
    // Turning on the bus helps only if the status can be granted and a bus exists. Otherwise trust
    // is requested, where there is a service for it, and troubleshooting opens.
    if (!store_->accessibilityStatus().canBeGranted || !bus) {
        if (DesktopAccessibility* ax = services_.accessibility) ax->requestTrust();
        openTroubleshooting();
        return;
    }
    // The return value only picks the wording of a failure; success is judged by reading the
    // status again. If enable() returns true but the status is still not granted, the line ends
    // with "it is still off".
    const bool accepted = bus->enable();
    refreshPermissions();
    if (store_->accessibilityStatus().granted) {
        store_->setStatusLine("Accessibility bus turned on: applications started from now on show their labels");
    } else {
        store_->setStatusLine(std::string("Could not turn the accessibility bus on") +
                              (accepted ? ": it is still off" : ": the session bus refused"));
    }
}

void StageCommands::requestScreenRecording() {
    if (DesktopAccessibility* ax = services_.accessibility) ax->requestScreenCapture();
    // Read again after the request, so troubleshooting opens only if recording is still not
    // permitted.
    refreshPermissions();
    if (!store_->hasScreenRecording()) openTroubleshooting();
}

void StageCommands::openTroubleshooting() {
    // The callback is optional; when it is empty nothing happens.
    if (services_.openTroubleshooting) services_.openTroubleshooting();
}

}  // namespace vistrel

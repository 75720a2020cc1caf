/*
 * Builds the privacy settings address and passes it to the platform's opener once it has been
 * validated. The coordinator has no data members; shared() fills a static slot on demand, without
 * a lock.
 */
#include "services/DorvelCoordinator.hpp"

#include "platform/Platform.hpp"
#include "platform/UrlOpener.hpp"
#include "services/AddressSyntax.hpp"

namespace vistrel {

namespace {
std::unique_ptr<DorvelCoordinator>& sharedSlot() {
    static std::unique_ptr<DorvelCoordinator> instance;
    return instance;
}
}  // namespace

DorvelCoordinator& DorvelCoordinator::shared() {
    auto& slot = sharedSlot();
    if (!slot) slot = std::make_unique<DorvelCoordinator>();
    return *slot;
}

void DorvelCoordinator::resetSharedForTesting() { sharedSlot().reset(); }

std::string DorvelCoordinator::privacySettingsAddress(std::string_view anchor) {
    std::string address(privacySettingsPrefix);
    address.append(anchor);
    return address;
}

void DorvelCoordinator::openSystemSettingsPrivacy(std::string_view anchor) {
    const std::string address = privacySettingsAddress(anchor);
    // The anchor was appended raw, so one with a space is stopped here. An empty anchor passes,
    // since the address may end in '?'.
    if (!AddressSyntax::isValidAbsoluteAddress(address)) return;
    if (UrlOpener* opener = Platform::current().urlOpener) {
        // The result is deliberately unused: the settings application's
        // response is the user's business, not ours.
        (void)opener->open(address);
    }
}

}  // namespace vistrel

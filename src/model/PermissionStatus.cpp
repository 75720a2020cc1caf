/*
 * Turns the missing X extensions and the state of the accessibility bus into a permission flag and
 * the text that says why it is off.
 */
#include "model/PermissionStatus.hpp"

namespace vistrel {

std::string PermissionStatus::lackedExtensions(const std::vector<std::string>& missingExtensions) {
    if (missingExtensions.empty()) return {};
    std::string text = "the X server lacks ";
    for (std::size_t i = 0; i < missingExtensions.size(); ++i) {
        // For three names A, B and C, i = 1 adds ", " and i = 2, the last, adds " and ", giving
        // "A, B and C".
        if (i > 0) text += i + 1 == missingExtensions.size() ? " and " : ", ";
        text += missingExtensions[i];
    }
    return text;
}

PermissionStatus PermissionStatus::accessibility(const std::vector<std::string>& missingExtensions,
                                                 std::optional<bool> accessibilityBusEnabled) {
    PermissionStatus status;
    status.accessibilityBusOff = !accessibilityBusEnabled.value_or(false);
    // Extensions come before the bus: when both are lacking, the text names the extensions and
    // canBeGranted stays false, while accessibilityBusOff above still records the bus.
    if (!missingExtensions.empty()) {
        status.missing = lackedExtensions(missingExtensions);
        return status;
    }
    // An absent value must be handled before the dereference below.
    if (!accessibilityBusEnabled) {
        status.missing = "no accessibility service answers on the session bus (install at-spi2-core)";
        return status;
    }
    if (!*accessibilityBusEnabled) {
        status.missing = "the desktop's accessibility bus is off";
        status.canBeGranted = true;
        return status;
    }
    status.granted = true;
    return status;
}

PermissionStatus PermissionStatus::screenRecording(const std::vector<std::string>& missingExtensions) {
    PermissionStatus status;
    status.granted = missingExtensions.empty();
    status.missing = lackedExtensions(missingExtensions);
    return status;
}

}  // namespace vistrel

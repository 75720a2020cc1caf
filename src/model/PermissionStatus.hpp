#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vistrel {

// One of the two permission flags as this desktop grants it, and what stops
// it when it is off. On X11 nothing is granted by a dialog: an extension of
// the X server is there or not, and the accessibility bus is on or off.
struct PermissionStatus {
    bool granted = false;
    // What is missing, in the words its owner uses ("the X server lacks
    // XTEST"); empty when granted.
    std::string missing;
    // Only the accessibility bus can be switched on from here; a missing
    // extension is the X server's to provide.
    bool canBeGranted = false;
    // Accessibility only: the bus is off or no service answers, whatever
    // else is missing. What arrives over the bus (the keyboard's focus and
    // caret) waits for it even where the input extensions are there.
    bool accessibilityBusOff = false;

    // Click-through and reading labels: the input extensions, and the
    // accessibility bus (absent: no accessibility service answers).
    static PermissionStatus accessibility(const std::vector<std::string>& missingExtensions,
                                          std::optional<bool> accessibilityBusEnabled);
    // The stage and text recognition: the capture extensions.
    static PermissionStatus screenRecording(const std::vector<std::string>& missingExtensions);

    // "the X server lacks XTEST and XInputExtension 2.2"; empty for none.
    static std::string lackedExtensions(const std::vector<std::string>& missingExtensions);

    friend bool operator==(const PermissionStatus&, const PermissionStatus&) = default;
};

}  // namespace vistrel

#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vistrel {

// The product-services coordinator: the product's hand-overs to the operating
// system (the privacy settings link), and the home of the edition, the update
// check and the diagnostics report. One process-wide instance, created on
// first use, used on the main thread.
class DorvelCoordinator {
public:
    static DorvelCoordinator& shared();
    // Drops the process-wide instance so the next shared() builds a fresh one.
    // Tests only: nothing else may hold a reference across the call.
    static void resetSharedForTesting();

    // The settings link; an anchor follows the question mark directly.
    static constexpr std::string_view privacySettingsPrefix =
        "x-apple.systempreferences:com.apple.preference.security?";

    // The privacy-settings address for the anchor, appended without any
    // encoding. Exposed so callers and tests see the one formula.
    static std::string privacySettingsAddress(std::string_view anchor);

    // Hands the privacy-settings address for the anchor ("Privacy_Accessibility",
    // "Privacy_ScreenCapture") to the desktop's opener. An anchor that makes the
    // address invalid, or a missing opener, skips it silently; whether anything
    // opens is not observed.
    void openSystemSettingsPrivacy(std::string_view anchor);
};

}  // namespace vistrel

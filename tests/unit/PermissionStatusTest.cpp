/*
 * Checks, from plain inputs and without asking a real desktop, which status and which explanation
 * follow from missing X extensions and the state of the accessibility bus.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "model/PermissionStatus.hpp"

namespace vistrel {
namespace {

struct AccessibilityCase {
    const char* name;
    std::vector<std::string> missingExtensions;
    // Three states: on, off, or absent when no service answers.
    std::optional<bool> busEnabled;
    PermissionStatus expected;
};

// A missing extension outranks the bus: switching the bus on would not help.
TEST(PermissionStatusTest, AccessibilityNamesWhatStopsIt) {
    // The third value is true only where the switched-off bus is the sole obstacle. The fourth is
    // true in the rows where the bus is not on, even if a missing extension supplies the text.
    const AccessibilityCase cases[] = {
        {"everything there", {}, true, {true, "", false}},
        {"bus off", {}, false, {false, "the desktop's accessibility bus is off", true, true}},
        {"no accessibility service", {}, std::nullopt,
         {false, "no accessibility service answers on the session bus (install at-spi2-core)", false, true}},
        {"no XTEST, bus off", {"XTEST"}, false, {false, "the X server lacks XTEST", false, true}},
        {"neither input extension", {"XInputExtension 2.2", "XTEST"}, true,
         {false, "the X server lacks XInputExtension 2.2 and XTEST", false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PermissionStatus::accessibility(c.missingExtensions, c.busEnabled), c.expected);
    }
}

TEST(PermissionStatusTest, ScreenRecordingListsTheMissingCaptureExtensions) {
    EXPECT_EQ(PermissionStatus::screenRecording({}), (PermissionStatus{true, "", false}));
    // Names are joined by commas, with "and" before the last.
    EXPECT_EQ(PermissionStatus::screenRecording({"Composite", "DAMAGE", "XFIXES 5"}),
              (PermissionStatus{false, "the X server lacks Composite, DAMAGE and XFIXES 5", false}));
}

}  // namespace
}  // namespace vistrel

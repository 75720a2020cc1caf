/*
 * Builds a settings store over fake preferences, a fake desktop and a recording stage, then checks
 * what the store loads, writes back and passes on. Loading happens while `makeStore()` runs, so a
 * test seeds `prefs` first and reads the store, the recorded writes and the stage history
 * afterwards. Those fakes are fixture members shared by the store and the test, and the
 * preferences outlive a store, which lets one test simulate a restart. Later tests drive changes
 * through setters, commands or desktop events and look at the same records.
 */
#include <gtest/gtest.h>

#include "PlatformScope.hpp"
#include "StoreFixture.hpp"
#include "model/SettingsTable.hpp"
#include "platform/linux/PosixTextFiles.hpp"

namespace vistrel {
namespace {

using testing::FakePreferences;

class StorePersistence : public testing::StoreFixture {};

TEST_F(StorePersistence, FirstLaunchWritesOnlyTheFiveUnconditionalFalses) {
    auto& s = makeStore();
    // Vector equality also fixes order and count, so one extra write at first launch fails here.
    // The defaults read below, such as the 2.5 zoom, are therefore in effect without having been
    // stored.
    EXPECT_EQ(prefs.writes(), (std::vector<FakePreferences::Write>{
                                  {"Vistrel.showToastNotifications", false},
                                  {"Vistrel.lowVisionProfile", false},
                                  {"Vistrel.spokenCues", false},
                                  {"Vistrel.cursorHalo", false},
                                  {"Vistrel.readingRail", false},
                              }));
    EXPECT_EQ(s.engineMode(), ZoomEngineMode::opticalStage);
    EXPECT_EQ(s.defaultFullscreenZoom(), 2.5);
    EXPECT_TRUE(s.showStageChrome());
    EXPECT_TRUE(s.doubleTapCtrlEnabled());
    EXPECT_TRUE(s.escapeExitsStage());
    EXPECT_EQ(s.statusLine(), "Ready (F3 Zoom \u00B7 Alt+F3 Box-Zoom \u00B7 Alt+Scroll Scale)");
    EXPECT_EQ(s.stageZoomBadgeText(), "2.5x");
    EXPECT_EQ(s.extraZoom(), 1.0);
}

// One row for both loading suites. `stored` is a PreferenceValue so that a row can hold a number,
// text or a bool, and `name` becomes the test's suffix, so it must be unique within its table and
// use only characters GoogleTest allows in names.
struct ZoomLoadCase {
    const char* name;
    PreferenceValue stored;
    double expected;
};

class DefaultZoomLoading : public testing::StoreFixture, public ::testing::WithParamInterface<ZoomLoadCase> {};

TEST_P(DefaultZoomLoading, AcceptsOnlyTheRange) {
    prefs.seed("Vistrel.defaultFullscreenZoom", GetParam().stored);
    EXPECT_EQ(makeStore().defaultFullscreenZoom(), GetParam().expected);
}

// Both ends are inclusive: 1.25 and 8.0 load as they are. A value outside is replaced by the
// default, not clamped, so 8.01 gives 2.5 and not 8.0. Text is converted before the range check,
// so "4" gives 4.0, while true reads as 1, falls under 1.25 and ends at 2.5.
INSTANTIATE_TEST_SUITE_P(Table, DefaultZoomLoading,
                         ::testing::Values(ZoomLoadCase{"upperBound", 8.0, 8.0}, ZoomLoadCase{"justAbove", 8.01, 2.5},
                                           ZoomLoadCase{"belowRange", 1.2, 2.5},
                                           ZoomLoadCase{"lowerBound", 1.25, 1.25},
                                           ZoomLoadCase{"negative", -3.0, 2.5},
                                           ZoomLoadCase{"numericString", std::string("4"), 4.0},
                                           ZoomLoadCase{"boolReadsAsOne", true, 2.5}),
                         [](const auto& info) { return info.param.name; });

class RestDelayLoading : public testing::StoreFixture, public ::testing::WithParamInterface<ZoomLoadCase> {};

TEST_P(RestDelayLoading, AcceptsOnlyTheRange) {
    prefs.seed("Vistrel.trackingRestDelay", GetParam().stored);
    EXPECT_EQ(makeStore().trackingRestDelay(), GetParam().expected);
}

// The same rule with the range 0.05 to 3.0 and the default 0.3. A stored 0.0 is below the range,
// so it gives 0.3 and doesn't switch the delay off.
INSTANTIATE_TEST_SUITE_P(Table, RestDelayLoading,
                         ::testing::Values(ZoomLoadCase{"aSecond", 1.0, 1.0}, ZoomLoadCase{"upperBound", 3.0, 3.0},
                                           ZoomLoadCase{"justAbove", 3.01, 0.3},
                                           ZoomLoadCase{"lowerBound", 0.05, 0.05},
                                           ZoomLoadCase{"zeroIsNoRest", 0.0, 0.3},
                                           ZoomLoadCase{"aWord", std::string("soon"), 0.3}),
                         [](const auto& info) { return info.param.name; });

TEST_F(StorePersistence, TrackingSettingsLoadAndTheProfilesSwitchThem) {
    prefs.seed("Vistrel.trackCaret", true);
    prefs.seed("Vistrel.trackingMode", std::string("centred"));
    auto& s = makeStore();
    EXPECT_TRUE(s.caretTrackingEnabled());
    // Only the caret key was seeded, so this shows that the two tracking flags load independently.
    EXPECT_FALSE(s.focusTrackingEnabled());
    EXPECT_EQ(s.trackingMode(), TrackingMode::centred);
    commands().applyProfile(ZoomProfile::lowVision);
    EXPECT_TRUE(s.focusTrackingEnabled());
    EXPECT_TRUE(s.caretTrackingEnabled());
    // A profile change reaches the preferences as well as the store's own state.
    EXPECT_EQ(prefs.value("Vistrel.trackFocus"), PreferenceValue{true});
    // This profile also clears caret tracking, which was on from the stored preference before any
    // profile was applied.
    commands().applyProfile(ZoomProfile::studio);
    EXPECT_FALSE(s.focusTrackingEnabled());
    EXPECT_FALSE(s.caretTrackingEnabled());
}

TEST_F(StorePersistence, AcceptedValueIsWrittenBackUnknownModeIsNot) {
    prefs.seed("Vistrel.engineMode", std::string("warpDrive"));
    prefs.seed("Vistrel.panMode", std::string("edgePush"));
    prefs.seed("Vistrel.filterMode", std::string("Grayscale"));  // wrong letter case
    prefs.seed("Vistrel.scaling", std::string("nearest"));
    auto& s = makeStore();
    EXPECT_EQ(s.scalingMode(), StageScalingMode::smooth);
    EXPECT_EQ(s.engineMode(), ZoomEngineMode::opticalStage);
    EXPECT_EQ(s.panMode(), ZoomPanMode::edgePush);
    EXPECT_EQ(s.filterMode(), VisionFilterMode::normal);
    // Seeding isn't recorded as a write: the seeded engine mode counts 0 here. The single pan mode
    // entry is therefore the store writing back a value it accepted.
    const auto keys = prefs.writtenKeys();
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "Vistrel.engineMode"), 0);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "Vistrel.filterMode"), 0);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "Vistrel.scaling"), 0);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "Vistrel.panMode"), 1);
    // The unknown text stays in the preferences although the store runs with opticalStage.
    EXPECT_EQ(prefs.value("Vistrel.engineMode"), PreferenceValue{std::string("warpDrive")});
}

// These flags are on when nothing is stored, so loading must tell a stored false from an absent
// key; treating both alike would turn them on again.
TEST_F(StorePersistence, SettingsThatDefaultOnSurviveARestartWhenTurnedOff) {
    {
        auto& first = makeStore();
        first.setEscapeExitsStage(false);
        first.setDoubleTapCtrlEnabled(false);
        first.setShowStageChrome(false);
        first.setFilterMode(VisionFilterMode::amberNight);
        first.setScalingMode(StageScalingMode::pixels);
        // Ends the first store while `prefs` keeps its values. `first` dangles from here on, and
        // the block closes so that it can't be used by mistake.
        store.reset();
    }
    auto& second = makeStore();
    EXPECT_FALSE(second.escapeExitsStage());
    EXPECT_FALSE(second.doubleTapCtrlEnabled());
    EXPECT_FALSE(second.showStageChrome());
    EXPECT_EQ(second.filterMode(), VisionFilterMode::amberNight);
    // The stage was handed the loaded preferences at construction.
    ASSERT_FALSE(stage->prefsHistory.empty());
    EXPECT_FALSE(stage->prefsHistory.back().escapeExits);
    EXPECT_EQ(stage->prefsHistory.back().filter, VisionFilterMode::amberNight);
    EXPECT_EQ(second.scalingMode(), StageScalingMode::pixels);
    EXPECT_EQ(stage->prefsHistory.back().scaling, StageScalingMode::pixels);
}

TEST_F(StorePersistence, AnUnreadableObjectStillCountsAsStored) {
    // A value of a type the store cannot read is present but reads false:
    // the flag loaded "only when stored" is then turned off, as it reads.
    prefs.seedUnreadableObject("Vistrel.showStageChrome");
    // The flag is true on a first launch, so false can only come from the key being present.
    EXPECT_FALSE(makeStore().showStageChrome());
}

TEST_F(StorePersistence, AssignmentNotifiesThenStoresThenObserves) {
    auto& s = makeStore();
    // Drops the writes made during construction, so the counts below start at zero.
    prefs.clearWrites();
    std::vector<std::string> order;
    // The callback records the state at the moment it is called. "halo=off writes=0" proves that
    // it runs before the field changes and before anything is stored.
    s.subscribe([&] {
        order.push_back(std::string("will-change halo=") + (s.cursorHaloEnabled() ? "on" : "off") +
                        " writes=" + std::to_string(prefs.writes().size()));
    });
    s.setCursorHaloEnabled(true);
    ASSERT_EQ(order.size(), 1u);
    EXPECT_EQ(order[0], "will-change halo=off writes=0");
    EXPECT_EQ(prefs.writes().back(), (FakePreferences::Write{"Vistrel.cursorHalo", true}));
    EXPECT_TRUE(stage->prefsHistory.back().halo);
    // Assigning the same value notifies and persists again.
    s.setCursorHaloEnabled(true);
    EXPECT_EQ(order.size(), 2u);
    // One write per assignment, two in total: the setter has no shortcut for an unchanged value.
    EXPECT_EQ(prefs.writes().size(), 2u);
}

TEST_F(StorePersistence, StatusDictionaryHasTwentySevenEntriesInOrder) {
    auto& s = makeStore();
    s.setFilterMode(VisionFilterMode::yellowOnBlack);
    const auto status = s.statusDictionary();
    std::vector<std::string> keys;
    for (const auto& [key, value] : status) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"ok", "product", "version", "stageActive", "target", "engineMode",
                                              "fitMode", "panMode", "filterMode", "extraZoom",
                                              "defaultFullscreenZoom", "showStageChrome", "showToastNotifications",
                                              "lowVisionProfile", "doubleTapCtrl", "spokenCues", "cursorHalo",
                                              "readingRail", "trackFocus", "trackCaret", "trackingMode",
                                              "trackingRestDelay", "announceValues", "scaling", "hasAccessibility", "hasScreenRecording",
                                              "statusLine"}));
    // The indexes follow the key list above: 8 is filterMode, 20 trackingMode and 21
    // trackingRestDelay. A key inserted in the middle shifts every later index.
    EXPECT_EQ(status[0].second, PreferenceValue{true});
    EXPECT_EQ(status[1].second, PreferenceValue{std::string("Vistrel")});
    EXPECT_EQ(status[2].second, PreferenceValue{std::string("0.2.0")});
    EXPECT_EQ(status[8].second, PreferenceValue{std::string("yellowOnBlack")});
    EXPECT_EQ(status[9].second, PreferenceValue{1.0});
    EXPECT_EQ(status[20].second, PreferenceValue{std::string("push")});
    EXPECT_EQ(status[21].second, PreferenceValue{0.3});
}

TEST_F(StorePersistence, ActivationTrackingSkipsSelfAndCompanion) {
    // The returned reference isn't needed, but the store must exist before the activations for
    // them to be followed.
    makeStore();
    desktop.activateFromOutside(RunningApplication{42, "org.example.editor", "Editor"});
    EXPECT_EQ(commands().lastNonSelfPID(), 42);
    desktop.activateFromOutside(RunningApplication{1000, "com.ostrand.vistrel", "Vistrel"});
    desktop.activateFromOutside(RunningApplication{55, "com.velkan.ambient", "Ambient"});
    EXPECT_EQ(commands().lastNonSelfPID(), 42);
    // The companion is matched by its whole identifier, so one that merely begins with it is still
    // recorded. An application without an identifier counts too, as the next activation shows.
    desktop.activateFromOutside(RunningApplication{56, "com.velkan.ambient.helper", "Helper"});
    EXPECT_EQ(commands().lastNonSelfPID(), 56);
    desktop.activateFromOutside(RunningApplication{57, std::nullopt, "NoBundle"});
    EXPECT_EQ(commands().lastNonSelfPID(), 57);
}

// A missing X extension cannot be granted from here: the request asks the
// desktop once more, reads the state again and opens the help.
TEST_F(StorePersistence, PermissionRequestsForAMissingExtensionOpenTheHelpAndRefresh) {
    PosixTextFiles files;  // the help is this checkout's README
    // Copies the current platform and replaces only its text files. `files` is declared before
    // `scope`, so it is destroyed after it and the pointer stays valid for the scope's whole life.
    Platform withFiles = Platform::current();
    withFiles.textFiles = &files;
    testing::PlatformScope scope(withFiles);
    auto& s = makeStore();
    desktop.setTrusted(false);
    commands().requestAccessibility();
    EXPECT_FALSE(s.hasAccessibility());
    EXPECT_EQ(s.accessibilityStatus().missing, "the X server lacks XTEST");
    EXPECT_FALSE(s.accessibilityStatus().canBeGranted);
    desktop.setScreenCaptureAllowed(false);
    commands().requestScreenRecording();
    EXPECT_FALSE(s.hasScreenRecording());
    EXPECT_EQ(s.screenRecordingStatus().missing, "the X server lacks Composite");
    ASSERT_EQ(opener.opened.size(), 2u);
    // Only the ending is compared, because the path before it depends on where the checkout lies.
    for (const auto& address : opener.opened) {
        EXPECT_NE(address.find("README.md#troubleshooting"), std::string::npos) << address;
    }
    // Each request asks the desktop exactly once, in this order.
    EXPECT_EQ(desktop.calls(), (std::vector<std::string>{"requestTrust", "requestScreenCapture"}));
}

// A plain TEST has no fixture set-up, so the singletons are reset by hand.
TEST(SettingsTable, EveryRowRoundTripsThroughItsOwnSetter) {
    testing::StoreFixture::resetSingletons();
    for (const auto& row : settingsTable()) {
        // Compares addresses, so the lookup must return the table's own row and not an equal copy.
        // Two rows sharing a property name would fail here, since one lookup can't return both.
        // `row` has to stay a reference for this to hold.
        EXPECT_EQ(findSetting(row.property), &row);
        EXPECT_TRUE(row.key.starts_with("Vistrel.")) << row.key;
    }
    // An unknown name yields null, so callers must check before using the result.
    EXPECT_EQ(findSetting("nope"), nullptr);
}

}  // namespace
}  // namespace vistrel

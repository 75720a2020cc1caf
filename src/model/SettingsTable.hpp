#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/PreferenceValue.hpp"

namespace vistrel {

class VistrelStore;

// How a stored value is taken at launch.
enum class SettingLoadRule {
    modeRawValue,    // a string that is exactly one of the mode's raw values
    numberInRange,   // a number; the row's setter takes it only within the setting's range
    flagIfStored,    // a bool, only when something is stored: nothing is written at first launch
    flagAlways,      // a bool, absent reading as false
};

// The persisted settings, in load order.
enum class SettingId : std::size_t {
    engineMode,
    fitMode,
    panMode,
    filterMode,
    defaultFullscreenZoom,
    showStageChrome,
    showToastNotifications,
    lowVisionProfile,
    doubleTapCtrlEnabled,
    spokenCuesEnabled,
    cursorHaloEnabled,
    readingRailEnabled,
    escapeExitsStage,
    focusTrackingEnabled,
    caretTrackingEnabled,
    trackingMode,
    trackingRestDelay,
    announceValues,
    scalingMode,
};
inline constexpr std::size_t kSettingCount = 19;

// One persisted setting. This table is the one list of settings: loading,
// persisting, the status dictionary, the control socket and the controls
// window all walk it.
struct SettingRow {
    SettingId id;
    std::string_view property;   // the store's property name
    std::string_view key;        // the preferences key
    std::string_view statusKey;  // key in the status dictionary; empty when not reported
    SettingLoadRule load;
    PreferenceValue (*get)(const VistrelStore&);
    // Assigns through the store's observed setter. False, with nothing
    // assigned, when the value has the wrong type or is not acceptable.
    bool (*set)(VistrelStore&, const PreferenceValue&);
};

// In load order.
const std::array<SettingRow, kSettingCount>& settingsTable();
const SettingRow& setting(SettingId id);
// By the store's property name, for callers that hold a name (the control
// socket, the controls window); none for an unknown name.
const SettingRow* findSetting(std::string_view property);

}  // namespace vistrel

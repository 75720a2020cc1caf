#include "model/SettingsTable.hpp"

#include <algorithm>
#include <string>

#include "model/VistrelStore.hpp"

namespace vistrel {

namespace {

constexpr double kMinDefaultZoom = 1.25;
constexpr double kMaxDefaultZoom = 8.0;

template <class Mode>
PreferenceValue modeValue(Mode mode) {
    return std::string(rawValue(mode));
}

template <class Mode>
std::optional<Mode> modeFrom(const PreferenceValue& value) {
    const auto* raw = std::get_if<std::string>(&value);
    if (!raw) return std::nullopt;
    return modeFromRaw<Mode>(*raw);
}

// A table row's setter for a mode-valued property.
#define VISTREL_MODE_SETTER(Mode, setter)                                 \
    [](VistrelStore& store, const PreferenceValue& value) {               \
        auto mode = modeFrom<Mode>(value);                                \
        if (!mode) return false;                                          \
        store.setter(*mode);                                              \
        return true;                                                      \
    }

#define VISTREL_FLAG_SETTER(setter)                                       \
    [](VistrelStore& store, const PreferenceValue& value) {               \
        const auto* flag = std::get_if<bool>(&value);                     \
        if (!flag) return false;                                          \
        store.setter(*flag);                                              \
        return true;                                                      \
    }

const std::array<SettingRow, 13> kSettings{{
    {"engineMode", "Vistrel.engineMode", "engineMode", SettingLoadRule::modeRawValue,
     [](const VistrelStore& s) { return modeValue(s.engineMode()); },
     VISTREL_MODE_SETTER(ZoomEngineMode, setEngineMode)},
    {"fitMode", "Vistrel.fitMode", "fitMode", SettingLoadRule::modeRawValue,
     [](const VistrelStore& s) { return modeValue(s.fitMode()); }, VISTREL_MODE_SETTER(ZoomFitMode, setFitMode)},
    {"panMode", "Vistrel.panMode", "panMode", SettingLoadRule::modeRawValue,
     [](const VistrelStore& s) { return modeValue(s.panMode()); }, VISTREL_MODE_SETTER(ZoomPanMode, setPanMode)},
    {"filterMode", "Vistrel.filterMode", "filterMode", SettingLoadRule::modeRawValue,
     [](const VistrelStore& s) { return modeValue(s.filterMode()); },
     VISTREL_MODE_SETTER(VisionFilterMode, setFilterMode)},
    {"defaultFullscreenZoom", "Vistrel.defaultFullscreenZoom", "defaultFullscreenZoom",
     SettingLoadRule::zoomInRange, [](const VistrelStore& s) { return PreferenceValue{s.defaultFullscreenZoom()}; },
     [](VistrelStore& store, const PreferenceValue& value) {
         const auto* zoom = std::get_if<double>(&value);
         if (!zoom || !(*zoom >= kMinDefaultZoom && *zoom <= kMaxDefaultZoom)) return false;
         store.setDefaultFullscreenZoom(*zoom);
         return true;
     }},
    {"showStageChrome", "Vistrel.showStageChrome", "showStageChrome", SettingLoadRule::flagIfStored,
     [](const VistrelStore& s) { return PreferenceValue{s.showStageChrome()}; },
     VISTREL_FLAG_SETTER(setShowStageChrome)},
    {"showToastNotifications", "Vistrel.showToastNotifications", "showToastNotifications",
     SettingLoadRule::flagAlways, [](const VistrelStore& s) { return PreferenceValue{s.showToastNotifications()}; },
     VISTREL_FLAG_SETTER(setShowToastNotifications)},
    {"lowVisionProfile", "Vistrel.lowVisionProfile", "lowVisionProfile", SettingLoadRule::flagAlways,
     [](const VistrelStore& s) { return PreferenceValue{s.lowVisionProfile()}; },
     VISTREL_FLAG_SETTER(setLowVisionProfile)},
    {"doubleTapCtrlEnabled", "Vistrel.doubleTapCtrl", "doubleTapCtrl", SettingLoadRule::flagIfStored,
     [](const VistrelStore& s) { return PreferenceValue{s.doubleTapCtrlEnabled()}; },
     VISTREL_FLAG_SETTER(setDoubleTapCtrlEnabled)},
    {"spokenCuesEnabled", "Vistrel.spokenCues", "spokenCues", SettingLoadRule::flagAlways,
     [](const VistrelStore& s) { return PreferenceValue{s.spokenCuesEnabled()}; },
     VISTREL_FLAG_SETTER(setSpokenCuesEnabled)},
    {"cursorHaloEnabled", "Vistrel.cursorHalo", "cursorHalo", SettingLoadRule::flagAlways,
     [](const VistrelStore& s) { return PreferenceValue{s.cursorHaloEnabled()}; },
     VISTREL_FLAG_SETTER(setCursorHaloEnabled)},
    {"readingRailEnabled", "Vistrel.readingRail", "readingRail", SettingLoadRule::flagAlways,
     [](const VistrelStore& s) { return PreferenceValue{s.readingRailEnabled()}; },
     VISTREL_FLAG_SETTER(setReadingRailEnabled)},
    // Escape's behaviour is a stage preference only; scripts read it through the settings, not the status.
    {"escapeExitsStage", "Vistrel.escapeExits", "", SettingLoadRule::flagIfStored,
     [](const VistrelStore& s) { return PreferenceValue{s.escapeExitsStage()}; },
     VISTREL_FLAG_SETTER(setEscapeExitsStage)},
}};

#undef VISTREL_MODE_SETTER
#undef VISTREL_FLAG_SETTER

}  // namespace

const std::array<SettingRow, 13>& settingsTable() { return kSettings; }

const SettingRow* findSetting(std::string_view property) {
    auto it = std::find_if(kSettings.begin(), kSettings.end(),
                           [&](const SettingRow& row) { return row.property == property; });
    return it == kSettings.end() ? nullptr : &*it;
}

}  // namespace vistrel

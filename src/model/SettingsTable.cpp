/*
 * Ties each setting's identifier, names and load rule to a pair of functions that read it from the
 * store and write it back. A getter wraps the store's value in a PreferenceValue; a setter first
 * checks the type it holds, and the range or mode word where there is one, and returns false
 * without touching the store when the check fails. Rows are reached by identifier, which is a
 * plain index, or by property name, which is a search. The index holds only while the rows follow
 * the order of SettingId, so the build stops when they do not.
 */
#include "model/SettingsTable.hpp"

#include <algorithm>
#include <string>

#include "model/VistrelStore.hpp"

namespace vistrel {

namespace {

// Both ends are accepted: 1.25 and 8.0 pass, 1.2 and 8.1 are refused. An out-of-range zoom is
// refused rather than moved to the nearest end.
constexpr double kMinDefaultZoom = 1.25;
constexpr double kMaxDefaultZoom = 8.0;
// Below this the pointer never rests long enough to tell from a pause; above
// it the view seems not to follow at all.
constexpr double kMinRestDelay = 0.05;
constexpr double kMaxRestDelay = 3.0;

// The raw word is copied into a std::string because that is the alternative modeFrom looks for, so
// a value read through a row's getter can be given back to its setter.
template <class Mode>
PreferenceValue modeValue(Mode mode) {
    return std::string(rawValue(mode));
}

// Gives no value both when something other than a string is held and when the string is no raw
// value of this mode, so the setters treat the two cases alike and leave the store as it was.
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

// The flag counterpart: only a held bool is accepted, and nothing is converted, so the string
// "true" is refused. The store's setter is pasted in by name, which gives each row its own lambda
// that captures nothing.
#define VISTREL_FLAG_SETTER(setter)                                       \
    [](VistrelStore& store, const PreferenceValue& value) {               \
        const auto* flag = std::get_if<bool>(&value);                     \
        if (!flag) return false;                                          \
        store.setter(*flag);                                              \
        return true;                                                      \
    }

// A new setting needs its row at the same position as its enumerator in SettingId. The names in
// one row may differ: doubleTapCtrlEnabled is stored under "Vistrel.doubleTapCtrl". The load rule
// is only data here; the setters make the same checks whatever it says.
constexpr std::array<SettingRow, kSettingCount> kSettings{{
    {SettingId::engineMode, "engineMode", "Vistrel.engineMode", "engineMode", SettingLoadRule::modeRawValue,
     [](const VistrelStore& s) { return modeValue(s.engineMode()); },
     VISTREL_MODE_SETTER(ZoomEngineMode, setEngineMode)},
    {SettingId::fitMode, "fitMode", "Vistrel.fitMode", "fitMode", SettingLoadRule::modeRawValue,
     [](const VistrelStore& s) { return modeValue(s.fitMode()); }, VISTREL_MODE_SETTER(ZoomFitMode, setFitMode)},
    {SettingId::panMode, "panMode", "Vistrel.panMode", "panMode", SettingLoadRule::modeRawValue,
     [](const VistrelStore& s) { return modeValue(s.panMode()); }, VISTREL_MODE_SETTER(ZoomPanMode, setPanMode)},
    {SettingId::filterMode, "filterMode", "Vistrel.filterMode", "filterMode", SettingLoadRule::modeRawValue,
     [](const VistrelStore& s) { return modeValue(s.filterMode()); },
     VISTREL_MODE_SETTER(VisionFilterMode, setFilterMode)},
    {SettingId::defaultFullscreenZoom, "defaultFullscreenZoom", "Vistrel.defaultFullscreenZoom",
     "defaultFullscreenZoom", SettingLoadRule::numberInRange,
     [](const VistrelStore& s) { return PreferenceValue{s.defaultFullscreenZoom()}; },
     [](VistrelStore& store, const PreferenceValue& value) {
         const auto* zoom = std::get_if<double>(&value);
         // Written as a negated "inside the range" so that NaN is refused too: each comparison
         // with NaN is false, whereas testing for below or above the limits would let it through.
         if (!zoom || !(*zoom >= kMinDefaultZoom && *zoom <= kMaxDefaultZoom)) return false;
         store.setDefaultFullscreenZoom(*zoom);
         // True means that the value passed the checks and was handed to the store, not that it
         // differed from the one already set.
         return true;
     }},
    {SettingId::showStageChrome, "showStageChrome", "Vistrel.showStageChrome", "showStageChrome",
     SettingLoadRule::flagIfStored,
     [](const VistrelStore& s) { return PreferenceValue{s.showStageChrome()}; },
     VISTREL_FLAG_SETTER(setShowStageChrome)},
    {SettingId::showToastNotifications, "showToastNotifications", "Vistrel.showToastNotifications",
     "showToastNotifications",
     SettingLoadRule::flagAlways, [](const VistrelStore& s) { return PreferenceValue{s.showToastNotifications()}; },
     VISTREL_FLAG_SETTER(setShowToastNotifications)},
    {SettingId::lowVisionProfile, "lowVisionProfile", "Vistrel.lowVisionProfile", "lowVisionProfile",
     SettingLoadRule::flagAlways,
     [](const VistrelStore& s) { return PreferenceValue{s.lowVisionProfile()}; },
     VISTREL_FLAG_SETTER(setLowVisionProfile)},
    {SettingId::doubleTapCtrlEnabled, "doubleTapCtrlEnabled", "Vistrel.doubleTapCtrl", "doubleTapCtrl",
     SettingLoadRule::flagIfStored,
     [](const VistrelStore& s) { return PreferenceValue{s.doubleTapCtrlEnabled()}; },
     VISTREL_FLAG_SETTER(setDoubleTapCtrlEnabled)},
    {SettingId::spokenCuesEnabled, "spokenCuesEnabled", "Vistrel.spokenCues", "spokenCues", SettingLoadRule::flagAlways,
     [](const VistrelStore& s) { return PreferenceValue{s.spokenCuesEnabled()}; },
     VISTREL_FLAG_SETTER(setSpokenCuesEnabled)},
    {SettingId::cursorHaloEnabled, "cursorHaloEnabled", "Vistrel.cursorHalo", "cursorHalo", SettingLoadRule::flagAlways,
     [](const VistrelStore& s) { return PreferenceValue{s.cursorHaloEnabled()}; },
     VISTREL_FLAG_SETTER(setCursorHaloEnabled)},
    {SettingId::readingRailEnabled, "readingRailEnabled", "Vistrel.readingRail", "readingRail",
     SettingLoadRule::flagAlways,
     [](const VistrelStore& s) { return PreferenceValue{s.readingRailEnabled()}; },
     VISTREL_FLAG_SETTER(setReadingRailEnabled)},
    // Escape's behaviour is a stage preference only; scripts read it through the settings, not the status.
    {SettingId::escapeExitsStage, "escapeExitsStage", "Vistrel.escapeExits", "", SettingLoadRule::flagIfStored,
     [](const VistrelStore& s) { return PreferenceValue{s.escapeExitsStage()}; },
     VISTREL_FLAG_SETTER(setEscapeExitsStage)},
    {SettingId::focusTrackingEnabled, "focusTrackingEnabled", "Vistrel.trackFocus", "trackFocus",
     SettingLoadRule::flagIfStored, [](const VistrelStore& s) { return PreferenceValue{s.focusTrackingEnabled()}; },
     VISTREL_FLAG_SETTER(setFocusTrackingEnabled)},
    {SettingId::caretTrackingEnabled, "caretTrackingEnabled", "Vistrel.trackCaret", "trackCaret",
     SettingLoadRule::flagIfStored, [](const VistrelStore& s) { return PreferenceValue{s.caretTrackingEnabled()}; },
     VISTREL_FLAG_SETTER(setCaretTrackingEnabled)},
    {SettingId::trackingMode, "trackingMode", "Vistrel.trackingMode", "trackingMode", SettingLoadRule::modeRawValue,
     [](const VistrelStore& s) { return modeValue(s.trackingMode()); },
     VISTREL_MODE_SETTER(TrackingMode, setTrackingMode)},
    {SettingId::trackingRestDelay, "trackingRestDelay", "Vistrel.trackingRestDelay", "trackingRestDelay",
     SettingLoadRule::numberInRange, [](const VistrelStore& s) { return PreferenceValue{s.trackingRestDelay()}; },
     [](VistrelStore& store, const PreferenceValue& value) {
         const auto* seconds = std::get_if<double>(&value);
         // The same negated form as for the zoom, so NaN never becomes a delay; 0.05 and 3.0
         // themselves pass, while 0 is refused.
         if (!seconds || !(*seconds >= kMinRestDelay && *seconds <= kMaxRestDelay)) return false;
         store.setTrackingRestDelay(*seconds);
         return true;
     }},
    {SettingId::announceValues, "announceValuesEnabled", "Vistrel.announceValues", "announceValues",
     SettingLoadRule::flagIfStored, [](const VistrelStore& s) { return PreferenceValue{s.announceValuesEnabled()}; },
     VISTREL_FLAG_SETTER(setAnnounceValuesEnabled)},
    {SettingId::scalingMode, "scalingMode", "Vistrel.scaling", "scaling", SettingLoadRule::modeRawValue,
     [](const VistrelStore& s) { return modeValue(s.scalingMode()); },
     VISTREL_MODE_SETTER(StageScalingMode, setScalingMode)},
}};

#undef VISTREL_MODE_SETTER
#undef VISTREL_FLAG_SETTER

}  // namespace

// Each row stands at its identifier's place, so setting() needs no search.
constexpr bool rowsStandAtTheirIdentifiers() {
    for (std::size_t i = 0; i < kSettings.size(); ++i) {
        // Row 1, for example, must be fitMode if that is the enumerator with value 1; swapping two
        // rows, or leaving one out of the middle, breaks the match at the first row moved.
        if (kSettings[i].id != static_cast<SettingId>(i)) return false;
    }
    return true;
}
// Checked while compiling, so a misplaced row cannot reach setting() and make it return another
// setting's functions.
static_assert(rowsStandAtTheirIdentifiers());

const std::array<SettingRow, kSettingCount>& settingsTable() { return kSettings; }

// The identifier is used as the index without a range check, so it must be one that has a row.
const SettingRow& setting(SettingId id) { return kSettings[static_cast<std::size_t>(id)]; }

// Matches the property name exactly, not the stored key or the shorter name beside it:
// "announceValuesEnabled" finds its row, "announceValues" gives null.
const SettingRow* findSetting(std::string_view property) {
    auto it = std::find_if(kSettings.begin(), kSettings.end(),
                           [&](const SettingRow& row) { return row.property == property; });
    // The pointer leads into the constant table, so it stays valid for the whole run and the
    // caller must not free it.
    return it == kSettings.end() ? nullptr : &*it;
}

}  // namespace vistrel

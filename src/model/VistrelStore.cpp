/*
 * Holds the application's settings and live status, filling them from the preferences at
 * construction and writing a setting back whenever it is assigned. The settings table links the
 * two sides: its rows name the preferences key and carry the functions that read and assign the
 * field. A setter hands its field to assign(), whose last step persists by reading the new value
 * back out of the store, so the field has to be stored first. Settings the stage shows also call
 * the visual-settings observer after saving. Runtime state takes the same path but is not saved.
 */
#include "model/VistrelStore.hpp"

#include <stdexcept>

#include "model/SettingsTable.hpp"
#include "platform/PreferencesStore.hpp"
#include "services/StageProductMeta.hpp"

namespace vistrel {

// ---- construction ----------------------------------------------------------

VistrelStore::VistrelStore(Services services) : preferences_(services.preferences) {
    // Checked before loading, which dereferences the pointer at once. The store does not own the
    // preferences, so they must outlive it.
    if (!preferences_) throw std::invalid_argument("VistrelStore needs preferences");
    loadPersistedSettings();
}

VistrelStore::~VistrelStore() = default;

// Runs inside the constructor, so no subscriber or visual-settings observer exists yet. Values go
// in through the ordinary setters, so an accepted one is also written back to the preferences. The
// result of row.set is ignored: a refused value leaves the member's initial value standing.
void VistrelStore::loadPersistedSettings() {
    for (const SettingRow& row : settingsTable()) {
        switch (row.load) {
            case SettingLoadRule::modeRawValue:
                // Both a missing string and an unknown raw value keep the default, for example
                // fitScreen for the fit mode.
                if (auto raw = preferences_->stringValue(row.key)) row.set(*this, PreferenceValue{*raw});
                break;
            case SettingLoadRule::numberInRange:
                // There is no test for a stored value here; the row's range check alone decides
                // whether the default, such as 2.5 for the fullscreen zoom, is replaced.
                row.set(*this, PreferenceValue{preferences_->doubleValue(row.key)});
                break;
            case SettingLoadRule::flagIfStored:
                // An absent flag reads as false, so without this test a setting that defaults to
                // true would be switched off at first launch.
                if (preferences_->hasObject(row.key)) row.set(*this, PreferenceValue{preferences_->boolValue(row.key)});
                break;
            case SettingLoadRule::flagAlways:
                row.set(*this, PreferenceValue{preferences_->boolValue(row.key)});
                break;
        }
    }
}

// ---- change signal -----------------------------------------------------------

int VistrelStore::subscribe(Subscriber subscriber) { return willChange_.subscribe(std::move(subscriber)); }

void VistrelStore::unsubscribe(int token) { willChange_.unsubscribe(token); }

// Subscribers run before the field changes and still read the old value. One that needs the new
// value has to defer its read, as KeyboardFollowing does through the main queue.
void VistrelStore::notifyWillChange() { willChange_.notify(); }

// ---- persisted settings ------------------------------------------------------

void VistrelStore::persist(SettingId id) {
    // The value comes from the store, not from the caller, so this must follow the assignment. The
    // visit passes the held type on, which selects the matching overload of set.
    const SettingRow& row = setting(id);
    std::visit([&](const auto& value) { preferences_->set(row.key, value); }, row.get(*this));
}

void VistrelStore::persistAndSync(SettingId id) {
    persist(id);
    // Calling an empty std::function would throw, and the observer is still empty while the
    // constructor loads.
    if (visualSettingsObserver_) visualSettingsObserver_();
}

// The id must belong to the field being assigned: with another id, persist would save a different
// setting and this one would be lost at the next launch.
void VistrelStore::setEngineMode(ZoomEngineMode v) { assign(engineMode_, v, [&] { persist(SettingId::engineMode); }); }
void VistrelStore::setFitMode(ZoomFitMode v) { assign(fitMode_, v, [&] { persist(SettingId::fitMode); }); }
void VistrelStore::setPanMode(ZoomPanMode v) { assign(panMode_, v, [&] { persistAndSync(SettingId::panMode); }); }
void VistrelStore::setFilterMode(VisionFilterMode v) {
    assign(filterMode_, v, [&] { persistAndSync(SettingId::filterMode); });
}
void VistrelStore::setDefaultFullscreenZoom(double v) {
    assign(defaultFullscreenZoom_, v, [&] { persist(SettingId::defaultFullscreenZoom); });
}
void VistrelStore::setShowStageChrome(bool v) {
    assign(showStageChrome_, v, [&] { persistAndSync(SettingId::showStageChrome); });
}
void VistrelStore::setShowToastNotifications(bool v) {
    assign(showToastNotifications_, v, [&] { persist(SettingId::showToastNotifications); });
}
void VistrelStore::setLowVisionProfile(bool v) {
    assign(lowVisionProfile_, v, [&] { persist(SettingId::lowVisionProfile); });
}
void VistrelStore::setDoubleTapCtrlEnabled(bool v) {
    assign(doubleTapCtrlEnabled_, v, [&] { persist(SettingId::doubleTapCtrlEnabled); });
}
void VistrelStore::setSpokenCuesEnabled(bool v) {
    assign(spokenCuesEnabled_, v, [&] { persist(SettingId::spokenCuesEnabled); });
}
void VistrelStore::setCursorHaloEnabled(bool v) {
    assign(cursorHaloEnabled_, v, [&] { persistAndSync(SettingId::cursorHaloEnabled); });
}
// Saved without telling the visual-settings observer: KeyboardFollowing learns of the switch
// through the change signal and starts or stops its watch.
void VistrelStore::setFocusTrackingEnabled(bool v) {
    assign(focusTrackingEnabled_, v, [&] { persist(SettingId::focusTrackingEnabled); });
}

void VistrelStore::setCaretTrackingEnabled(bool v) {
    assign(caretTrackingEnabled_, v, [&] { persist(SettingId::caretTrackingEnabled); });
}

void VistrelStore::setTrackingMode(TrackingMode v) {
    assign(trackingMode_, v, [&] { persist(SettingId::trackingMode); });
}

void VistrelStore::setAnnounceValuesEnabled(bool v) {
    assign(announceValuesEnabled_, v, [&] { persist(SettingId::announceValues); });
}

void VistrelStore::setScalingMode(StageScalingMode v) {
    assign(scalingMode_, v, [&] { persistAndSync(SettingId::scalingMode); });
}

void VistrelStore::setTrackingRestDelay(double seconds) {
    assign(trackingRestDelay_, seconds, [&] { persist(SettingId::trackingRestDelay); });
}

void VistrelStore::setReadingRailEnabled(bool v) {
    assign(readingRailEnabled_, v, [&] { persistAndSync(SettingId::readingRailEnabled); });
}
void VistrelStore::setEscapeExitsStage(bool v) {
    assign(escapeExitsStage_, v, [&] { persistAndSync(SettingId::escapeExitsStage); });
}

// ---- runtime state -------------------------------------------------------------

void VistrelStore::setExtraZoom(double v) { assign(extraZoom_, v); }
// Uses the assign overload with an empty observer, so subscribers are told but nothing is saved,
// and a new store starts with the stage inactive.
void VistrelStore::setStageActive(bool v) { assign(stageActive_, v); }
void VistrelStore::setStageZoomBadgeText(std::string v) { assign(stageZoomBadgeText_, std::move(v)); }
void VistrelStore::setActiveTargetLabel(std::string v) { assign(activeTargetLabel_, std::move(v)); }
void VistrelStore::setStatusLine(std::string v) { assign(statusLine_, std::move(v)); }

void VistrelStore::setAccessibilityStatus(PermissionStatus v) { assign(accessibilityStatus_, std::move(v)); }
void VistrelStore::setScreenRecordingStatus(PermissionStatus v) { assign(screenRecordingStatus_, std::move(v)); }
// Independent of the PermissionStatus above: setting one leaves the other as it was, so a caller
// that refreshes permissions has to assign both.
void VistrelStore::setHasAccessibility(bool v) { assign(hasAccessibility_, v); }
void VistrelStore::setHasScreenRecording(bool v) { assign(hasScreenRecording_, v); }

// ---- status ----------------------------------------------------------------------

std::vector<std::pair<std::string, PreferenceValue>> VistrelStore::statusDictionary() const {
    // A vector of pairs keeps the order of insertion. Nine entries are fixed in this method: five
    // here, extraZoom and three at the end. The rest come from rows with a status key, so adding
    // such a row lengthens the reply.
    std::vector<std::pair<std::string, PreferenceValue>> status{
        {"ok", true},
        {"product", std::string(StageProductMeta::productName)},
        {"version", std::string(StageProductMeta::version)},
        {"stageActive", stageActive_},
        {"target", activeTargetLabel_},
    };
    for (const SettingRow& row : settingsTable()) {
        if (row.statusKey.empty()) continue;
        status.emplace_back(std::string(row.statusKey), row.get(*this));
        // The live zoom sits right after the mode settings, before the numeric and flag settings.
        if (row.property == "filterMode") status.emplace_back("extraZoom", extraZoom_);
    }
    status.emplace_back("hasAccessibility", hasAccessibility_);
    status.emplace_back("hasScreenRecording", hasScreenRecording_);
    status.emplace_back("statusLine", statusLine_);
    return status;
}

}  // namespace vistrel

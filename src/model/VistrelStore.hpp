#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/PermissionStatus.hpp"
#include "model/SettingsTable.hpp"
#include "model/StageScalingMode.hpp"
#include "model/TrackingMode.hpp"
#include "model/VisionFilterMode.hpp"
#include "model/ZoomEngineMode.hpp"
#include "model/ZoomFitMode.hpp"
#include "model/ZoomPanMode.hpp"
#include "model/ZoomProfile.hpp"
#include "platform/PreferenceValue.hpp"
#include "platform/WillChangeSignal.hpp"

namespace vistrel {

class PreferencesStore;

// The single state object of the application: every user setting (persisted
// in the preferences), the live status the menu, pill and controls window
// show, and the permission flags. The commands change it; every surface
// reads it and follows its change signal.
//
// Main thread only. Every property assignment notifies the subscribers that
// the store is about to change, then stores, then runs the property's change
// observer (persisting, and for visual settings telling the visual-settings
// observer) — on every assignment, including those made while loading, and
// also when the value does not change.
class VistrelStore {
public:
    // What a store is built from.
    struct Services {
        PreferencesStore* preferences = nullptr;  // required
    };
    using Subscriber = WillChangeSignal::Subscriber;

    static constexpr const char* kReadyText = "Ready (F3 Zoom \u00B7 Alt+F3 Box-Zoom \u00B7 Alt+Scroll Scale)";

    explicit VistrelStore(Services services);
    ~VistrelStore();
    VistrelStore(const VistrelStore&) = delete;
    VistrelStore& operator=(const VistrelStore&) = delete;

    // ---- change signal ----
    int subscribe(Subscriber subscriber);
    void unsubscribe(int token);

    // ---- persisted settings ----
    ZoomEngineMode engineMode() const { return engineMode_; }
    ZoomFitMode fitMode() const { return fitMode_; }
    ZoomPanMode panMode() const { return panMode_; }
    VisionFilterMode filterMode() const { return filterMode_; }
    double defaultFullscreenZoom() const { return defaultFullscreenZoom_; }
    bool showStageChrome() const { return showStageChrome_; }
    bool showToastNotifications() const { return showToastNotifications_; }
    bool lowVisionProfile() const { return lowVisionProfile_; }
    bool doubleTapCtrlEnabled() const { return doubleTapCtrlEnabled_; }
    bool spokenCuesEnabled() const { return spokenCuesEnabled_; }
    bool cursorHaloEnabled() const { return cursorHaloEnabled_; }
    bool readingRailEnabled() const { return readingRailEnabled_; }
    bool escapeExitsStage() const { return escapeExitsStage_; }
    bool focusTrackingEnabled() const { return focusTrackingEnabled_; }
    bool caretTrackingEnabled() const { return caretTrackingEnabled_; }
    TrackingMode trackingMode() const { return trackingMode_; }
    // Whether a control's value is spoken while it is dragged on the stage.
    bool announceValuesEnabled() const { return announceValuesEnabled_; }
    // Seconds the pointer must rest before a focus or caret move takes the view.
    double trackingRestDelay() const { return trackingRestDelay_; }
    // How the stage enlarges pixels: smooth (the default), pixels or edges.
    StageScalingMode scalingMode() const { return scalingMode_; }

    void setEngineMode(ZoomEngineMode value);
    void setFitMode(ZoomFitMode value);
    void setPanMode(ZoomPanMode value);
    void setFilterMode(VisionFilterMode value);
    void setDefaultFullscreenZoom(double value);
    void setShowStageChrome(bool value);
    void setShowToastNotifications(bool value);
    void setLowVisionProfile(bool value);
    void setDoubleTapCtrlEnabled(bool value);
    void setSpokenCuesEnabled(bool value);
    void setCursorHaloEnabled(bool value);
    void setReadingRailEnabled(bool value);
    void setEscapeExitsStage(bool value);
    void setFocusTrackingEnabled(bool value);
    void setCaretTrackingEnabled(bool value);
    void setTrackingMode(TrackingMode value);
    void setTrackingRestDelay(double seconds);
    void setAnnounceValuesEnabled(bool value);
    void setScalingMode(StageScalingMode value);

    // ---- runtime state ----
    double extraZoom() const { return extraZoom_; }
    bool stageActive() const { return stageActive_; }
    const std::string& stageZoomBadgeText() const { return stageZoomBadgeText_; }
    const std::string& activeTargetLabel() const { return activeTargetLabel_; }
    const std::string& statusLine() const { return statusLine_; }
    bool hasAccessibility() const { return hasAccessibility_; }
    bool hasScreenRecording() const { return hasScreenRecording_; }
    // Each flag with what stops it, as the last refresh found them.
    const PermissionStatus& accessibilityStatus() const { return accessibilityStatus_; }
    const PermissionStatus& screenRecordingStatus() const { return screenRecordingStatus_; }

    void setExtraZoom(double value);
    void setStageActive(bool value);
    void setStageZoomBadgeText(std::string value);
    void setActiveTargetLabel(std::string value);
    void setStatusLine(std::string value);
    void setAccessibilityStatus(PermissionStatus value);
    void setScreenRecordingStatus(PermissionStatus value);
    void setHasAccessibility(bool value);
    void setHasScreenRecording(bool value);

    // Called after any setting the stage shows (filter, scaling, halo, rail,
    // Escape, pan mode, chrome) is assigned. One observer; empty: none.
    void setVisualSettingsObserver(std::function<void()> observer) { visualSettingsObserver_ = std::move(observer); }

    // The status reply of the control socket: 27 entries in a fixed order.
    std::vector<std::pair<std::string, PreferenceValue>> statusDictionary() const;

private:
    // Notify, store, observe: the order every property assignment follows.
    template <class T, class Observer>
    void assign(T& field, T value, Observer observer) {
        notifyWillChange();
        field = std::move(value);
        observer();
    }
    template <class T>
    void assign(T& field, T value) {
        assign(field, std::move(value), [] {});
    }
    void notifyWillChange();
    void persist(SettingId id);
    void persistAndSync(SettingId id);
    void loadPersistedSettings();

    PreferencesStore* preferences_ = nullptr;
    std::function<void()> visualSettingsObserver_;

    WillChangeSignal willChange_;

    ZoomEngineMode engineMode_ = ZoomEngineMode::opticalStage;
    ZoomFitMode fitMode_ = ZoomFitMode::fitScreen;
    ZoomPanMode panMode_ = ZoomPanMode::locked;
    VisionFilterMode filterMode_ = VisionFilterMode::normal;
    double defaultFullscreenZoom_ = 2.5;
    bool showStageChrome_ = true;
    bool showToastNotifications_ = false;
    bool lowVisionProfile_ = false;
    bool doubleTapCtrlEnabled_ = true;
    bool spokenCuesEnabled_ = false;
    bool cursorHaloEnabled_ = false;
    bool readingRailEnabled_ = false;
    bool escapeExitsStage_ = true;
    bool focusTrackingEnabled_ = false;
    bool caretTrackingEnabled_ = false;
    TrackingMode trackingMode_ = TrackingMode::push;
    double trackingRestDelay_ = 0.3;
    bool announceValuesEnabled_ = false;
    StageScalingMode scalingMode_ = StageScalingMode::smooth;

    double extraZoom_ = 1.0;
    bool stageActive_ = false;
    std::string stageZoomBadgeText_ = "2.5x";
    std::string activeTargetLabel_;
    std::string statusLine_ = kReadyText;
    bool hasAccessibility_ = false;
    bool hasScreenRecording_ = false;
    PermissionStatus accessibilityStatus_;
    PermissionStatus screenRecordingStatus_;

};

}  // namespace vistrel

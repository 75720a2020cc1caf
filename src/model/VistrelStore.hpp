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

#include "geometry/Rect.hpp"
#include "geometry/TargetWindowInfo.hpp"
#include "model/PermissionStatus.hpp"
#include "model/VisionFilterMode.hpp"
#include "model/ZoomEngineMode.hpp"
#include "model/ZoomFitMode.hpp"
#include "model/ZoomPanMode.hpp"
#include "model/ZoomProfile.hpp"
#include "orchestration/StageControl.hpp"
#include "platform/PreferenceValue.hpp"

namespace vistrel {

class MainQueue;
class PreferencesStore;
struct RunningApplication;

// The single state object of the application: every user setting (persisted
// in the preferences), the live status the menu, pill and controls window
// show, the permission flags and the bookkeeping the zoom operations need
// between key presses. It owns the optical stage and is its only caller.
//
// Main thread only. Every property assignment notifies the subscribers that
// the store is about to change, then stores, then runs the property's change
// observer (persisting, and for visual settings syncing the stage) — on every
// assignment, including those made while loading, and also when the value
// does not change.
class VistrelStore {
public:
    // What a store is built from. The desktop parts (accessibility, running
    // applications, key monitors) come from the installed platform record.
    struct Services {
        MainQueue* mainQueue = nullptr;
        PreferencesStore* preferences = nullptr;
        std::unique_ptr<StageControl> stage;
    };
    using StageFactory = std::function<std::unique_ptr<StageControl>()>;
    using Subscriber = std::function<void()>;

    static constexpr double kDistantPast = -std::numeric_limits<double>::infinity();
    static constexpr const char* kReadyText = "Ready (F3 Zoom \u00B7 Alt+F3 Box-Zoom \u00B7 Alt+Scroll Scale)";

    explicit VistrelStore(Services services);
    ~VistrelStore();
    VistrelStore(const VistrelStore&) = delete;
    VistrelStore& operator=(const VistrelStore&) = delete;

    // The process-wide store, created on first use from the installed platform,
    // the preferences and the stage factory set by main.
    static VistrelStore& shared();
    static bool sharedExists();
    // The shared store takes its preferences from the platform record and its
    // stage from this factory, which main sets before anything uses the store.
    // It also makes the toast read its setting from the shared store.
    static void configureShared(StageFactory stageFactory);
    // Tests only: forgets the shared instance (and its configuration).
    static void resetSharedForTesting();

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

    // ---- plain fields ----
    StageControl& stageController() { return *stage_; }
    const std::map<std::uint32_t, Rect>& savedNativeFrames() const { return savedNativeFrames_; }
    // Whether a window resized or restored by the native zoom is still settling.
    bool hasNativeFramesSettling() const { return !framesInFlight_.empty(); }
    std::optional<std::int32_t> lastNonSelfPID() const { return lastNonSelfPID_; }
    double lastToggleAt() const { return lastToggleAt_; }

    // ---- permissions ----
    void refreshPermissions();
    // Switches the accessibility bus on where that is what is missing, and
    // says in the status line whether it took; a missing X extension opens
    // the troubleshooting help instead.
    void requestAccessibility();
    // A missing capture extension cannot be granted: opens the help.
    void requestScreenRecording();

    // The status reply of the control socket: 21 entries in a fixed order.
    std::vector<std::pair<std::string, PreferenceValue>> statusDictionary() const;

    // ---- orchestration ----
    void toggleStage(ZoomFitMode requestedFit, bool forceOptical);
    void exitStage();
    void setZoomFactor(double factor);
    void stepZoom(double deltaMultiplier);
    void beginBoxZoomSelection();
    void applyProfile(ZoomProfile profile);
    void cycleVisionFilter();
    void syncOverlayPrefs();
    void handleModifierEvent(std::uint64_t flags);
    // The global key-down monitor: any key spoils a pending first Control tap.
    void noteKeyDown();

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
    void persist(std::string_view property);
    void persistAndSync(std::string_view property);
    void loadPersistedSettings();
    void installObservers();
    void noteActivation(const RunningApplication& app);

    // Orchestration steps.
    double now() const;
    std::optional<TargetWindowInfo> targetUnderPointer() const;
    bool restoreNativeZoomIfSaved(const std::optional<TargetWindowInfo>& target, bool forceOptical);
    bool choosesNativeEngine(const TargetWindowInfo& target, bool forceOptical) const;
    void zoomNatively(const TargetWindowInfo& target, ZoomFitMode requestedFit);
    // A native frame change, asked for without waiting: the window settles
    // later, and until then its frame reads as the one asked for.
    void writeNativeFrame(const TargetWindowInfo& target, const Rect& frame);
    std::optional<Rect> nativeFrameOf(const TargetWindowInfo& target) const;
    void zoomOptically(const std::optional<TargetWindowInfo>& target, ZoomFitMode requestedFit);
    void refitRunningStage(ZoomFitMode requestedFit);
    void onScaleChanged(double scale, bool regionLocked);
    void onBoxSelected(const Rect& globalRect, const ScreenInfo& screen);
    StageControl::StartRequest startRequest(const std::optional<TargetWindowInfo>& target, const ScreenInfo& screen);
    StageControl::VisualPrefs visualPrefs() const;
    void cueToast(const std::string& text);
    void spokenCue(const std::string& text);

    // The guard that scheduled callbacks hold weakly.
    std::shared_ptr<VistrelStore*> self_ = std::make_shared<VistrelStore*>(this);
    MainQueue* mainQueue_ = nullptr;
    PreferencesStore* preferences_ = nullptr;
    std::unique_ptr<StageControl> stage_;

    std::map<int, Subscriber> subscribers_;
    int nextSubscriberToken_ = 1;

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

    double extraZoom_ = 1.0;
    bool stageActive_ = false;
    std::string stageZoomBadgeText_ = "2.5x";
    std::string activeTargetLabel_;
    std::string statusLine_ = kReadyText;
    bool hasAccessibility_ = false;
    bool hasScreenRecording_ = false;
    PermissionStatus accessibilityStatus_;
    PermissionStatus screenRecordingStatus_;

    std::map<std::uint32_t, Rect> savedNativeFrames_;
    // Frame writes still settling, by window: the frame last asked for and
    // the number of that request.
    struct FrameInFlight {
        Rect frame;
        std::uint64_t request = 0;
    };
    std::map<std::uint32_t, FrameInFlight> framesInFlight_;
    std::uint64_t frameRequests_ = 0;
    std::optional<std::int32_t> lastNonSelfPID_;
    double lastToggleAt_ = kDistantPast;
    bool doubleTapWasCtrlDown_ = false;
    double lastCtrlTapDate_ = kDistantPast;
    double lastKeyAfterCtrlDate_ = kDistantPast;
};

}  // namespace vistrel

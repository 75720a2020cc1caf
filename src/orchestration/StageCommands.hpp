#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "geometry/Rect.hpp"
#include "geometry/TargetWindowInfo.hpp"
#include "model/ZoomFitMode.hpp"
#include "model/ZoomProfile.hpp"
#include "platform/LifetimeToken.hpp"
#include "platform/ScreenInfo.hpp"
#include "stage/StageStartOptions.hpp"
#include "stage/StageVisualPrefs.hpp"
#include "platform/LifetimeToken.hpp"

namespace vistrel {

class AccessibilityBus;
class BoxZoomSelector;
class DesktopAccessibility;
class DesktopApplications;
class DesktopScreens;
class KeyEventMonitors;
class MainQueue;
class StageControl;
class StageCues;
class VistrelStore;
class WindowTargeting;
struct RunningApplication;

// Which engine a latch may use: the settings' choice, or the optical stage
// whatever the settings say.
enum class LatchEngine { bySettings, opticalOnly };

// What the user can ask of Vistrel: latch and leave a zoom (natively, by
// resizing the window, or optically on the stage), set and step the zoom,
// box zoom, the preset profiles, the filter cycle, a double tap of Control,
// and the permission requests. The hot keys, the control socket, the tray
// menu, the corner pill and the controls window all call these.
//
// State lives in the store: every command reads its settings there and
// writes the live status back, so all surfaces follow. What only the
// commands need between presses (the frames of natively zoomed windows, the
// last other application, the debounce and double-tap clocks) lives here.
//
// Main thread only. Keeps the store's stage in step with its visual settings.
class StageCommands {
public:
    struct Services {
        VistrelStore* store = nullptr;                   // required
        StageControl* stage = nullptr;                   // required
        MainQueue* mainQueue = nullptr;                  // required: the clock
        StageCues* cues = nullptr;                       // required
        WindowTargeting* targeting = nullptr;            // required
        BoxZoomSelector* boxSelector = nullptr;          // required
        DesktopScreens* screens = nullptr;               // absent: no main-screen fallback
        DesktopApplications* applications = nullptr;    // absent: no activation history
        KeyEventMonitors* keyMonitors = nullptr;         // absent: no double tap
        DesktopAccessibility* accessibility = nullptr;  // absent: never trusted
        AccessibilityBus* accessibilityBus = nullptr;   // absent: no bus to switch on
        // Shows where to get a missing permission. Unset: nothing.
        std::function<void()> openTroubleshooting;
    };

    static constexpr double kDistantPast = -std::numeric_limits<double>::infinity();
    // Below this the zoom counts as none: a latch then starts at the default zoom.
    static constexpr double kNoExtraZoomLimit = 1.01;

    explicit StageCommands(Services services);
    ~StageCommands();
    StageCommands(const StageCommands&) = delete;
    StageCommands& operator=(const StageCommands&) = delete;

    VistrelStore& store() { return *store_; }
    const VistrelStore& store() const { return *store_; }
    StageControl& stage() { return *stage_; }

    // ---- zoom ----
    void toggleStage(ZoomFitMode requestedFit, LatchEngine engine);
    void exitStage();
    // On the way out of the application: the stage goes, and every window
    // the native zoom resized gets its frame back, wherever the pointer is
    // (on the tray menu's Quit it is over the menu). The writes settle
    // later; hasNativeFramesSettling() tells when they are done.
    void putEverythingBack();
    void setZoomFactor(double factor);
    void stepZoom(double deltaMultiplier);
    void beginBoxZoomSelection();
    void applyProfile(ZoomProfile profile);
    void cycleVisionFilter();
    // Sets the scaling and says so (status line, toast, spoken cue when on).
    void setScalingMode(StageScalingMode mode);
    // Smooth, pixels, edges, smooth again.
    void cycleScalingMode();
    // The halo and the reading rail as one switch: the rail follows the halo
    // whatever it was before.
    void setHaloAndRail(bool on);
    // The shortcut's form: flips both and always says so, since a shortcut
    // pressed with toasts off would otherwise give no sign at all.
    // Flips caret tracking, with a toast (and a spoken cue when cues are on).
    void toggleCaretTracking();
    void toggleHaloAndRail();
    // Hands the store's visual settings to the stage.
    void syncOverlayPrefs();
    void handleModifierEvent(std::uint64_t flags);
    // The global key-down monitor: any key spoils a pending first Control tap.
    void noteKeyDown();

    // ---- permissions ----
    void refreshPermissions();
    // Switches the accessibility bus on where that is what is missing, and
    // says in the status line whether it took; a missing X extension opens
    // the troubleshooting help instead.
    void requestAccessibility();
    // A missing capture extension cannot be granted: opens the help.
    void requestScreenRecording();

    // ---- what the commands remember between presses ----
    // The frames the native zoom will put back, by window.
    std::map<std::uint32_t, Rect> savedNativeFrames() const;
    // Whether a window resized or restored by the native zoom is still settling.
    bool hasNativeFramesSettling() const { return !framesInFlight_.empty(); }
    std::optional<std::int32_t> lastNonSelfPID() const { return lastNonSelfPID_; }
    double lastToggleAt() const { return lastToggleAt_; }

private:
    void installObservers();
    void seedPermissions();
    void openTroubleshooting();
    void noteActivation(const RunningApplication& app);
    double now() const;
    const DesktopScreens& screens() const;
    std::optional<ScreenInfo> mainScreen() const;
    Point pointerGlobal() const;
    std::optional<ScreenInfo> screenContaining(Point globalPoint) const;
    // A bottom-left rectangle in global top-left coordinates.
    Rect globalRectOf(const Rect& bottomLeft) const;
    std::optional<TargetWindowInfo> targetUnderPointer() const;
    bool restoreNativeZoomIfSaved(const std::optional<TargetWindowInfo>& target, LatchEngine engine);
    bool choosesNativeEngine(const TargetWindowInfo& target, LatchEngine engine) const;
    void zoomNatively(const TargetWindowInfo& target, ZoomFitMode requestedFit);
    // A native frame change, asked for without waiting: the window settles
    // later, and until then its frame reads as the one asked for.
    void writeNativeFrame(const TargetWindowInfo& target, const Rect& frame);
    std::optional<Rect> nativeFrameOf(const TargetWindowInfo& target) const;
    void zoomOptically(const std::optional<TargetWindowInfo>& target, ZoomFitMode requestedFit);
    void refitRunningStage(ZoomFitMode requestedFit);
    void onScaleChanged(double scale, bool regionLocked);
    void onBoxSelected(const Rect& globalRect, const ScreenInfo& screen);
    StageStartOptions startOptions(const std::optional<TargetWindowInfo>& target, const ScreenInfo& screen);
    StageVisualPrefs visualPrefs() const;
    void cueToast(const std::string& text);
    void spokenCue(const std::string& text);

    VistrelStore* store_;
    StageControl* stage_;
    Services services_;

    // Callbacks from the stage, the box selector and the desktop check it.
    LifetimeToken lifetime_;

    // A window's frame from before the native zoom, and the window to write
    // it back to.
    struct SavedNativeFrame {
        Rect frame;
        WindowElement window;
    };
    std::map<std::uint32_t, SavedNativeFrame> savedNativeFrames_;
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

// The latch: one command that zooms the window under the pointer (natively by
// resizing it, or optically on the stage), re-fits or leaves the running
// stage, or restores a natively zoomed window.
#include <algorithm>

#include "geometry/WindowTargeting.hpp"
#include "model/TextFormat.hpp"
#include "model/VistrelStore.hpp"
#include "orchestration/StageCommands.hpp"
#include "orchestration/StageCues.hpp"
#include "overlays/BoxZoomSelector.hpp"
#include "platform/DesktopScreens.hpp"
#include "platform/RGBAColor.hpp"
#include "stage/StageControl.hpp"
#include "stage/StageZoomLimits.hpp"

namespace vistrel {

namespace {

// Toggles closer than this to the last accepted one are dropped.
constexpr double kDebounceSeconds = 0.12;
// Smallest fit-to-screen scale at which fitting the window is still preferred to magnifying the
// display.
constexpr double kNaturalFitThreshold = 1.35;
constexpr double kCueToastSeconds = 1.6;
constexpr float kCueSpeechRate = 0.52f;

std::string fitLabel(ZoomFitMode fit) { return std::string(label(fit)); }

}  // namespace

// Not forced, so the toast still follows the user's toast setting.
void StageCommands::cueToast(const std::string& text) {
    services_.cues->toast(text, RGBAColor::accent(), kCueToastSeconds, false);
}

void StageCommands::spokenCue(const std::string& text) {
    if (store_->spokenCuesEnabled()) services_.cues->speak(text, kCueSpeechRate);
}

std::optional<TargetWindowInfo> StageCommands::targetUnderPointer() const {
    return services_.targeting->findTargetWindow(true, lastNonSelfPID_, std::nullopt);
}

StageVisualPrefs StageCommands::visualPrefs() const {
    // The values are matched by position, so their order must follow the fields of
    // StageVisualPrefs; swapped neighbouring booleans would still compile.
    const VistrelStore& s = *store_;
    return {s.filterMode(),       s.cursorHaloEnabled(), s.readingRailEnabled(),
            s.escapeExitsStage(), s.panMode(),           s.showStageChrome(), s.scalingMode()};
}

StageStartOptions StageCommands::startOptions(const std::optional<TargetWindowInfo>& target,
                                              const ScreenInfo& screen) {
    StageStartOptions request;
    request.target = target;
    request.screen = screen;
    request.prefs = visualPrefs();
    // The stage can outlive these commands, as it does in VistrelCore, so both callbacks check the
    // watch before touching this.
    const LifetimeToken::Watch alive = lifetime_.watch();
    request.onEscape = [this, alive] {
        if (!alive.expired()) exitStage();
    };
    request.onScaleChanged = [this, alive](double scale, bool regionLocked) {
        if (!alive.expired()) onScaleChanged(scale, regionLocked);
    };
    return request;
}

// The first case that applies takes the press: an open box selection is cancelled, a running stage
// is left or refitted, a natively zoomed window is restored, and only then does a new zoom start.
void StageCommands::toggleStage(ZoomFitMode requestedFit, LatchEngine engine) {
    const double t = now();
    if (t - lastToggleAt_ < kDebounceSeconds) return;
    // Dropped presses do not move the clock: with presses at 0, 0.10 and 0.13 seconds the second
    // is ignored and the third counts. The initial minus infinity lets the first press through.
    lastToggleAt_ = t;

    refreshPermissions();

    if (services_.boxSelector->isActive()) {
        services_.boxSelector->cancel(true);
        return;
    }

    if (store_->stageActive()) {
        if (requestedFit == store_->fitMode()) {
            exitStage();
        } else {
            refitRunningStage(requestedFit);
        }
        return;
    }

    const auto target = targetUnderPointer();
    if (restoreNativeZoomIfSaved(target, engine)) return;

    if (target && choosesNativeEngine(*target, engine)) {
        zoomNatively(*target, requestedFit);
    } else {
        zoomOptically(target, requestedFit);
    }
}

void StageCommands::refitRunningStage(ZoomFitMode requestedFit) {
    store_->setFitMode(requestedFit);
    // The current magnification is passed along, so only the fit changes.
    stage_->updateZoomAndFit(requestedFit, store_->extraZoom());
    const std::string text = fitLabel(requestedFit) + " Stage";
    store_->setStatusLine(text);
    cueToast(text);
    spokenCue(text);
}

// Returns true when the press was used up by a restore; false sends toggleStage() on to choose an
// engine.
bool StageCommands::restoreNativeZoomIfSaved(const std::optional<TargetWindowInfo>& target, LatchEngine engine) {
    if (engine == LatchEngine::opticalOnly || !target || !target->axWindow) return false;
    const auto saved = savedNativeFrames_.find(target->windowID);
    if (saved == savedNativeFrames_.end()) return false;
    // With a filter or extra zoom set, the press is taken as a wish to zoom, and the saved frame
    // stays for a later restore.
    if (store_->filterMode() != VisionFilterMode::normal || store_->extraZoom() > kNoExtraZoomLimit) return false;

    writeNativeFrame(*target, saved->second.frame);
    savedNativeFrames_.erase(saved);
    store_->setActiveTargetLabel("");
    const std::string text = "Restored " + target->ownerName;
    store_->setStatusLine(text);
    cueToast(text);
    spokenCue("Restored");
    return true;
}

bool StageCommands::choosesNativeEngine(const TargetWindowInfo& target, LatchEngine engine) const {
    if (engine == LatchEngine::opticalOnly) return false;
    bool native = false;
    switch (store_->engineMode()) {
        case ZoomEngineMode::opticalStage:
            native = false;
            break;
        case ZoomEngineMode::smartHybrid:
            // Resizing a window can show neither a filter nor a magnification, so the hybrid
            // choice goes native only when both are off.
            native = !WindowTargeting::isDAWOrPluginHost(target.ownerName) && target.isResizable &&
                     store_->extraZoom() <= kNoExtraZoomLimit && store_->filterMode() == VisionFilterMode::normal;
            break;
        case ZoomEngineMode::nativeFrame:
            // Filter and zoom are not consulted here, but a window that fails the check below
            // still goes to the optical stage.
            native = true;
            break;
    }
    // Resizing needs a window Vistrel may control and whose size can change.
    return native && target.axWindow && target.isResizable;
}

void StageCommands::zoomNatively(const TargetWindowInfo& target, ZoomFitMode requestedFit) {
    // Must be read before writeNativeFrame(), after which the same call returns the requested
    // frame. The bounds found by targeting serve when accessibility gives none.
    const Rect bounds = nativeFrameOf(target).value_or(target.globalBounds);
    auto screen = screenContaining(bounds.center());
    if (!screen) {
        screen = mainScreen();
    }
    // Leaves before anything is saved, raised or written, so the window and the store stay as they
    // were.
    if (!screen) return;

    const Rect visible = globalRectOf(screen->visibleFrame);
    Rect frame = visible;
    if (requestedFit == ZoomFitMode::fitHorizontalWidth) {
        // Full visible width, with the window's own top edge and height: a 600 high window at y
        // 200 on a 1920 wide visible area starting at x 0 becomes x 0, y 200, 1920 by 600.
        frame = Rect{visible.minX(), bounds.minY(), visible.width(), std::min(visible.height(), bounds.height())};
    }
    savedNativeFrames_[target.windowID] = SavedNativeFrame{bounds, *target.axWindow};

    services_.targeting->raiseWindow(target);
    writeNativeFrame(target, frame);

    store_->setFitMode(requestedFit);
    store_->setActiveTargetLabel(target.ownerName);
    store_->setStatusLine("Native " + fitLabel(requestedFit) + ": " + target.ownerName);
    cueToast(fitLabel(requestedFit) + ": " + target.ownerName);
    spokenCue(fitLabel(requestedFit) + ", " + target.ownerName);
}

// The target must carry an axWindow, since it is dereferenced unchecked; callers test for it or
// fill it in.
void StageCommands::writeNativeFrame(const TargetWindowInfo& target, const Rect& frame) {
    const std::uint32_t window = target.windowID;
    const std::uint64_t request = ++frameRequests_;
    // Registered before the request goes out, so that its completion finds the entry however soon
    // it runs. If requests 1 and 2 go to one window, the completion of 1 sees number 2 and leaves
    // the entry for 2 to clear.
    framesInFlight_[window] = {frame, request};
    const LifetimeToken::Watch alive = lifetime_.watch();
    // The result flag is ignored: a failed write also ends the settling, and the frame is then
    // read from the window again.
    services_.targeting->setWindowGlobalFrame(*target.axWindow, frame, [this, alive, window, request](bool) {
        if (alive.expired()) return;
        // A later request for the same window is still on its way.
        const auto it = framesInFlight_.find(window);
        if (it != framesInFlight_.end() && it->second.request == request) framesInFlight_.erase(it);
    });
}

std::optional<Rect> StageCommands::nativeFrameOf(const TargetWindowInfo& target) const {
    // While a write settles the window is somewhere on its way; what it was
    // asked to become is what it is about to be.
    if (auto it = framesInFlight_.find(target.windowID); it != framesInFlight_.end()) return it->second.frame;
    if (!target.axWindow) return std::nullopt;
    return services_.targeting->axBounds(*target.axWindow);
}

void StageCommands::zoomOptically(const std::optional<TargetWindowInfo>& target, ZoomFitMode requestedFit) {
    std::optional<ScreenInfo> screen = target ? screenContaining(target->globalBounds.center())
                                              : screenContaining(pointerGlobal());
    if (!screen) {
        screen = mainScreen();
    }

    bool wholeDisplay = !target;
    const double base = std::max(store_->extraZoom(), 1.0);
    // A stored zoom of 1.0 starts at the default zoom, while 2.0 is kept as it is.
    const double startZoom = base <= kNoExtraZoomLimit ? store_->defaultFullscreenZoom() : base;
    double extra = base;
    if (target && screen) {
        // Widths and heights under 1 count as 1, which avoids dividing by zero. A 1600 by 900
        // window on a 1920 by 1080 screen gives 1.2 both ways, below the threshold, so the whole
        // display is magnified; a 960 by 540 window gives 2.0 and is fitted.
        const double sx = screen->frame.width() / std::max(target->globalBounds.width(), 1.0);
        const double sy = screen->frame.height() / std::max(target->globalBounds.height(), 1.0);
        // A window that already nearly fills the screen would barely grow when
        // fitted; magnify the display around the pointer instead.
        if (requestedFit == ZoomFitMode::fitScreen && std::min(sx, sy) < kNaturalFitThreshold) {
            extra = startZoom;
            wholeDisplay = true;
        }
    } else {
        // Without a window there is no fit to enlarge anything, so the start zoom has to do it.
        extra = startZoom;
    }

    store_->setFitMode(requestedFit);
    // Active flag and label are set before startStage(), because the stage reports its scale
    // during the start and onScaleChanged() puts the label into the status line.
    store_->setStageActive(true);
    if (target) {
        store_->setActiveTargetLabel(target->title.empty() ? target->ownerName
                                                           : target->ownerName + " - " + target->title);
    } else {
        store_->setActiveTargetLabel("Whole Screen");
    }

    // FIXME: with no screen at all (a headless desktop) there is nothing to
    // draw on; the stage itself treats an empty screen as "do nothing".
    StageStartOptions request = startOptions(target, screen.value_or(ScreenInfo{}));
    // startOptions() fills in target, screen, preferences and callbacks; the choices made above
    // are added here.
    request.wholeDisplay = wholeDisplay;
    request.fitMode = requestedFit;
    request.extraZoom = extra;
    stage_->startStage(std::move(request));

    cueToast(fitLabel(requestedFit) + ": " + store_->activeTargetLabel());
    spokenCue("Zoomed in, " + (target ? target->ownerName : std::string("screen")));
}

void StageCommands::onScaleChanged(double scale, bool regionLocked) {
    // Keeps the store in step with the stage, so a later refit starts from the magnification
    // actually reached. Only the stored value is clamped; the badge shows the scale as reported.
    store_->setExtraZoom(std::clamp(scale, StageZoomLimits::minimum, StageZoomLimits::maximum));
    store_->setStageZoomBadgeText((regionLocked ? "Box " : "") + TextFormat::fixed(scale, 1) + "x");
    // Built from the badge just set, so the order matters: a locked region at 2.5 reads "Zoomed
    // (Box 2.5x): " and then the label.
    store_->setStatusLine("Zoomed (" + store_->stageZoomBadgeText() + "): " + store_->activeTargetLabel());
}

}  // namespace vistrel

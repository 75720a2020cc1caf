// The latch: one command that zooms the window under the pointer (natively by
// resizing it, or optically on the stage), re-fits or leaves the running
// stage, or restores a natively zoomed window.
#include <algorithm>

#include "geometry/DesktopCoords.hpp"
#include "geometry/WindowInspector.hpp"
#include "model/TextFormat.hpp"
#include "model/VistrelStore.hpp"
#include "overlays/BoxZoomSelector.hpp"
#include "overlays/VistrelHUD.hpp"
#include "platform/DesktopScreens.hpp"
#include "platform/Platform.hpp"
#include "platform/RGBAColor.hpp"
#include "speech/VisionSpeechReader.hpp"

namespace vistrel {

namespace {

constexpr double kDebounceSeconds = 0.12;
constexpr double kNoExtraZoomLimit = 1.01;
constexpr double kNaturalFitThreshold = 1.35;
constexpr double kMinReportedZoom = 1.0;
constexpr double kMaxReportedZoom = 12.0;
constexpr double kCueToastSeconds = 1.6;
constexpr float kCueSpeechRate = 0.52f;
constexpr RGBAColor kCueAccent = RGBAColor::calibrated(0.2, 0.9, 0.72, 1.0);

std::string fitLabel(ZoomFitMode fit) { return std::string(label(fit)); }

}  // namespace

void VistrelStore::cueToast(const std::string& text) {
    VistrelHUD::shared().show(text, kCueAccent, kCueToastSeconds, false);
}

void VistrelStore::spokenCue(const std::string& text) {
    if (spokenCuesEnabled_) VisionSpeechReader::shared().speakText(text, kCueSpeechRate);
}

std::optional<TargetWindowInfo> VistrelStore::targetUnderPointer() const {
    return WindowInspector::findTargetWindow(true, lastNonSelfPID_, std::nullopt);
}

StageControl::VisualPrefs VistrelStore::visualPrefs() const {
    return {filterMode_, cursorHaloEnabled_, readingRailEnabled_, escapeExitsStage_, panMode_, showStageChrome_};
}

StageControl::StartRequest VistrelStore::startRequest(const std::optional<TargetWindowInfo>& target,
                                                      const ScreenInfo& screen) {
    StageControl::StartRequest request;
    request.target = target;
    request.screen = screen;
    request.prefs = visualPrefs();
    std::weak_ptr<VistrelStore*> weak = self_;
    request.onEscape = [weak] {
        if (auto self = weak.lock()) (*self)->exitStage();
    };
    request.onScaleChanged = [weak](double scale, bool regionLocked) {
        if (auto self = weak.lock()) (*self)->onScaleChanged(scale, regionLocked);
    };
    return request;
}

void VistrelStore::toggleStage(ZoomFitMode requestedFit, bool forceOptical) {
    const double t = now();
    if (t - lastToggleAt_ < kDebounceSeconds) return;
    lastToggleAt_ = t;

    refreshPermissions();

    if (BoxZoomSelector::shared().isActive()) {
        BoxZoomSelector::shared().cancel(true);
        return;
    }

    if (stageActive_) {
        if (requestedFit == fitMode_) {
            exitStage();
        } else {
            refitRunningStage(requestedFit);
        }
        return;
    }

    const auto target = targetUnderPointer();
    if (restoreNativeZoomIfSaved(target, forceOptical)) return;

    if (target && choosesNativeEngine(*target, forceOptical)) {
        zoomNatively(*target, requestedFit);
    } else {
        zoomOptically(target, requestedFit);
    }
}

void VistrelStore::refitRunningStage(ZoomFitMode requestedFit) {
    setFitMode(requestedFit);
    stage_->updateZoomAndFit(requestedFit, extraZoom_);
    const std::string text = fitLabel(requestedFit) + " Stage";
    setStatusLine(text);
    cueToast(text);
    spokenCue(text);
}

bool VistrelStore::restoreNativeZoomIfSaved(const std::optional<TargetWindowInfo>& target, bool forceOptical) {
    if (forceOptical || !target || !target->axWindow) return false;
    const auto saved = savedNativeFrames_.find(target->windowID);
    if (saved == savedNativeFrames_.end()) return false;
    if (filterMode_ != VisionFilterMode::normal || extraZoom_ > kNoExtraZoomLimit) return false;

    writeNativeFrame(*target, saved->second);
    savedNativeFrames_.erase(saved);
    setActiveTargetLabel("");
    const std::string text = "Restored " + target->ownerName;
    setStatusLine(text);
    cueToast(text);
    spokenCue("Restored");
    return true;
}

bool VistrelStore::choosesNativeEngine(const TargetWindowInfo& target, bool forceOptical) const {
    if (forceOptical) return false;
    bool native = false;
    switch (engineMode_) {
        case ZoomEngineMode::opticalStage:
            native = false;
            break;
        case ZoomEngineMode::smartHybrid:
            native = !WindowInspector::isDAWOrPluginHost(target.ownerName) && target.isResizable &&
                     extraZoom_ <= kNoExtraZoomLimit && filterMode_ == VisionFilterMode::normal;
            break;
        case ZoomEngineMode::nativeFrame:
            native = true;
            break;
    }
    // Resizing needs a window Vistrel may control and whose size can change.
    return native && target.axWindow && target.isResizable;
}

void VistrelStore::zoomNatively(const TargetWindowInfo& target, ZoomFitMode requestedFit) {
    const Rect bounds = nativeFrameOf(target).value_or(target.globalBounds);
    auto screen = DesktopCoords::screenContaining(bounds.center());
    if (!screen) {
        if (const DesktopScreens* screens = Platform::current().screens) screen = screens->mainScreen();
    }
    if (!screen) return;

    const Rect visible = DesktopCoords::globalRectFromBottomLeft(screen->visibleFrame);
    Rect frame = visible;
    if (requestedFit == ZoomFitMode::fitHorizontalWidth) {
        frame = Rect{visible.minX(), bounds.minY(), visible.width(), std::min(visible.height(), bounds.height())};
    }
    savedNativeFrames_[target.windowID] = bounds;

    WindowInspector::raiseWindow(target);
    writeNativeFrame(target, frame);

    setFitMode(requestedFit);
    setActiveTargetLabel(target.ownerName);
    setStatusLine("Native " + fitLabel(requestedFit) + ": " + target.ownerName);
    cueToast(fitLabel(requestedFit) + ": " + target.ownerName);
    spokenCue(fitLabel(requestedFit) + ", " + target.ownerName);
}

void VistrelStore::writeNativeFrame(const TargetWindowInfo& target, const Rect& frame) {
    const std::uint32_t window = target.windowID;
    const std::uint64_t request = ++frameRequests_;
    framesInFlight_[window] = {frame, request};
    std::weak_ptr<VistrelStore*> weak = self_;
    WindowInspector::setWindowGlobalFrame(*target.axWindow, frame, [weak, window, request](bool) {
        auto self = weak.lock();
        if (!self) return;
        auto& inFlight = (*self)->framesInFlight_;
        // A later request for the same window is still on its way.
        if (auto it = inFlight.find(window); it != inFlight.end() && it->second.request == request) inFlight.erase(it);
    });
}

std::optional<Rect> VistrelStore::nativeFrameOf(const TargetWindowInfo& target) const {
    // While a write settles the window is somewhere on its way; what it was
    // asked to become is what it is about to be.
    if (auto it = framesInFlight_.find(target.windowID); it != framesInFlight_.end()) return it->second.frame;
    if (!target.axWindow) return std::nullopt;
    return WindowInspector::axBounds(*target.axWindow);
}

void VistrelStore::zoomOptically(const std::optional<TargetWindowInfo>& target, ZoomFitMode requestedFit) {
    std::optional<ScreenInfo> screen = target ? DesktopCoords::screenContaining(target->globalBounds.center())
                                              : DesktopCoords::screenContaining(DesktopCoords::mouseGlobalPoint());
    if (!screen) {
        if (const DesktopScreens* screens = Platform::current().screens) screen = screens->mainScreen();
    }

    bool wholeDisplay = !target;
    const double base = std::max(extraZoom_, 1.0);
    const double startZoom = base <= kNoExtraZoomLimit ? defaultFullscreenZoom_ : base;
    double extra = base;
    if (target && screen) {
        const double sx = screen->frame.width() / std::max(target->globalBounds.width(), 1.0);
        const double sy = screen->frame.height() / std::max(target->globalBounds.height(), 1.0);
        // A window that already nearly fills the screen would barely grow when
        // fitted; magnify the display around the pointer instead.
        if (requestedFit == ZoomFitMode::fitScreen && std::min(sx, sy) < kNaturalFitThreshold) {
            extra = startZoom;
            wholeDisplay = true;
        }
    } else {
        extra = startZoom;
    }

    setFitMode(requestedFit);
    setStageActive(true);
    if (target) {
        setActiveTargetLabel(target->title.empty() ? target->ownerName : target->ownerName + " - " + target->title);
    } else {
        setActiveTargetLabel("Whole Screen");
    }

    // FIXME: with no screen at all (a headless desktop) there is nothing to
    // draw on; the stage itself treats an empty screen as "do nothing".
    StageControl::StartRequest request = startRequest(target, screen.value_or(ScreenInfo{}));
    request.wholeDisplay = wholeDisplay;
    request.fitMode = requestedFit;
    request.extraZoom = extra;
    stage_->startStage(std::move(request));

    cueToast(fitLabel(requestedFit) + ": " + activeTargetLabel_);
    spokenCue("Zoomed in, " + (target ? target->ownerName : std::string("screen")));
}

void VistrelStore::onScaleChanged(double scale, bool regionLocked) {
    setExtraZoom(std::min(std::max(scale, kMinReportedZoom), kMaxReportedZoom));
    setStageZoomBadgeText((regionLocked ? "Box " : "") + TextFormat::fixed(scale, 1) + "x");
    setStatusLine("Zoomed (" + stageZoomBadgeText_ + "): " + activeTargetLabel_);
}

}  // namespace vistrel

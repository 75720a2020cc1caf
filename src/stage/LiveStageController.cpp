/*
 * Runs a live magnified picture of a window, region or display. startStage picks a screen, places
 * the source rectangle, builds a transparent panel with its canvas and starts a capture, whose
 * first presented frame makes the panel visible. Frames arrive on the capture queue and share the
 * snapshot, canvas and drawing preferences with the main thread under snapshotLock_; the newest
 * picture has a lock of its own. Each start and stop raises stageSessionID_, so late capture steps
 * see that their session is over. Queued work also carries a weak alive_ and gives up once the
 * controller is gone.
 */
#include "stage/LiveStageController.hpp"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "geometry/DesktopCoords.hpp"
#include "model/PermissionStatus.hpp"
#include "platform/CaptureService.hpp"
#include "platform/CaptureStream.hpp"
#include "platform/DesktopAccessibility.hpp"
#include "platform/DesktopApplications.hpp"
#include "platform/DesktopScreens.hpp"
#include "platform/StagePanel.hpp"
#include "platform/StagePanelFactory.hpp"
#include "stage/StageCanvasView.hpp"
#include "stage/StageCapturePlan.hpp"
#include "stage/StageToastPresenter.hpp"
#include "stage/StageTransform.hpp"

namespace vistrel {

namespace {

constexpr double kReadOnlyCaptionSeconds = 3.5;
constexpr double kCapturePermissionToastSeconds = 3.5;

// Why clicks stay on the stage, in the display's own terms.
std::string readOnlyCaption(const DesktopAccessibility* accessibility) {
    // A missing accessibility service is treated like one that reports nothing as missing.
    const std::string lacks = PermissionStatus::lackedExtensions(
        accessibility ? accessibility->missingForInput() : std::vector<std::string>{});
    if (lacks.empty()) {
        return "Read-only zoom: this display takes no input from Vistrel, so clicks stay on the stage.";
    }
    return "Read-only zoom: " + lacks + ", so clicks cannot pass through.";
}

// Why the live picture could not start.
std::string captureFailureText(const DesktopAccessibility* accessibility) {
    const std::string lacks = PermissionStatus::lackedExtensions(
        accessibility ? accessibility->missingForCapture() : std::vector<std::string>{});
    if (lacks.empty()) return "Live optical zoom could not capture the window";
    return "Live optical zoom needs more of the X server: " + lacks;
}

void ignoreStopResult(std::optional<CaptureError>) {}

}  // namespace

// inputDecider_ is built from deps_, because the parameter has been moved from by then. This needs
// deps_ to be declared before inputDecider_ in the class.
LiveStageController::LiveStageController(StageDependencies dependencies)
    : deps_(std::move(dependencies)),
      inputDecider_({deps_.findPIDUnderGlobalPoint, deps_.visibleAmbientGlobalRects, deps_.isBoxSelectionActive}) {
    // These four are used without a test from here on. The accessibility and applications
    // services, the toast and findPIDUnderGlobalPoint may be absent and are tested in the methods
    // that use them.
    if (!deps_.mainQueue || !deps_.screens || !deps_.capture || !deps_.panels) {
        throw std::invalid_argument("LiveStageController needs a main queue, screens, capture and panels");
    }
}

LiveStageController::~LiveStageController() {
    stopStage(StageStop::silent);
    if (beaconPanel_) beaconPanel_->orderOut();
    // No stream may deliver to this observer once it is gone.
    for (auto* list : {&startingStreams_, &streamsToStop_}) {
        // stopStage has only parked the running stream in streamsToStop_, and its queued block
        // will do nothing once alive_ has expired. The streams are therefore stopped directly,
        // including those whose start has not been answered yet.
        for (auto& stream : *list) stream->stopCapture(ignoreStopResult);
        list->clear();
    }
}

// ---- Start ------------------------------------------------------------------

void LiveStageController::startStage(StageStartOptions o) {
    // The old session must be taken down before new state is set, because stopStage clears the
    // panel, the canvas and the followed window. It also runs when no screen is found below, so a
    // start that fails leaves no stage up.
    stopStage(StageStop::silent);
    onEscapeExit_ = o.onEscape;
    onScaleChanged_ = o.onScaleChanged;

    const Point mouseGlobal = DesktopCoords::mouseGlobalPoint(*deps_.screens);
    const auto screen = chooseScreen(o, mouseGlobal);
    if (!screen) return;

    currentTargetScreen_ = screen;
    currentFitMode_ = o.fitMode;
    // The extra zoom can enlarge but not shrink: 2.5 stays 2.5, while 0.5 becomes 1.0, and so does
    // a NaN, since it fails the comparison.
    currentExtraZoom_ = o.extraZoom > 1.0 ? o.extraZoom : 1.0;
    {
        // A late frame of the stopped session may be building uniforms right now.
        std::lock_guard lock(snapshotLock_);
        activeFilter_ = o.prefs.filter;
        activeScaling_ = o.prefs.scaling;
        showHalo_ = o.prefs.halo;
        showRail_ = o.prefs.rail;
        showChrome_ = o.prefs.showChrome;
    }
    // Screen and panel frames count from the bottom left, while placement, the snapshot and the
    // pill's hit area use global coordinates. The primary screen's height is needed to go from one
    // to the other.
    const double primaryHeight = DesktopCoords::primaryScreenHeight(*deps_.screens);
    const Rect screenGlobal = DesktopCoords::globalRectFromBottomLeft(screen->frame, primaryHeight);

    // A whole display is shown as it stands, so its windows are not reordered for it.
    if (o.target && !o.wholeDisplay) bringTargetForward(*o.target);

    StagePlacementRequest request;
    request.screenGlobal = screenGlobal;
    request.mouseGlobal = mouseGlobal;
    if (o.target) request.targetBounds = o.target->globalBounds;
    request.wholeDisplay = o.wholeDisplay;
    request.region = o.regionGlobalRect;
    request.fit = o.fitMode;
    request.extraZoom = currentExtraZoom_;
    // The placement gives two rectangles: captureRect goes to the stream, visibleSourceRect is
    // what the stage shows of it. The fit is computed from the second, giving the scale and the
    // destination on the screen.
    const StagePlacement placement = StageTransform::initialPlacement(request);
    const DstAndScale fit = StageTransform::computeDstAndScale(placement.visibleSourceRect, screenGlobal);

    // The panel stays transparent until the canvas presents its first frame.
    auto panel = deps_.panels->makePanel(StagePanelKind::stage, screen->frame);
    panel->setAlpha(0.0);
    auto canvas = StageCanvasView::make(screen->frame.size, panel->makeCanvasBackend(), *deps_.mainQueue,
                                        mainScreenBackingScale());
    canvas->configureDrawable(screen->backingScale);
    canvas->updateBorder(o.prefs.showChrome);
    panel->orderFrontRegardless();
    panel_ = std::move(panel);

    setupCornerPill(*screen, o.prefs.showChrome);
    // The pill's rectangle lets clicks through to it, so it is only set while
    // the pill is actually shown.
    const Rect pillGlobal = cornerPillPanel_ && o.prefs.showChrome
                           ? DesktopCoords::globalRectFromBottomLeft(cornerPillPanel_->frame(), primaryHeight)
                           : Rect{};

    // The process that receives clicks is the target's, or else the owner of what lies at the
    // centre of the visible area. It stays 0 when neither is known.
    std::int32_t receiver = 0;
    if (o.target) {
        receiver = o.target->pid;
    } else if (deps_.findPIDUnderGlobalPoint) {
        receiver = deps_.findPIDUnderGlobalPoint(placement.visibleSourceRect.center()).value_or(0);
    }

    std::uint64_t sessionID = 0;
    StageUniforms uniforms;
    {
        std::lock_guard lock(snapshotLock_);
        // Number, canvas and snapshot change under one lock, so a frame on the capture queue sees
        // either the stopped session or the complete new one. stopStage has raised the number as
        // well: a restart goes from 7 over 8 to 9, and callbacks of session 7 stay stale.
        sessionID = ++stageSessionID_;
        canvasView_ = canvas;
        StageTransformSnapshot s;
        s.active = true;
        s.targetPID = receiver;
        s.activeClickPID = receiver;
        s.windowID = o.target ? o.target->windowID : 0;
        // A stage without a target, such as a bare region, also counts as a display capture, since
        // there is no window to tie it to.
        s.wholeDisplayCapture = o.wholeDisplay || !o.target;
        s.isRegionLock = placement.isRegionLock;
        s.captureRect = placement.captureRect;
        s.visibleSourceRect = placement.visibleSourceRect;
        s.destinationRect = fit.dst;
        s.screenGlobalRect = screenGlobal;
        s.effectiveScale = fit.scale;
        s.escapeExitsStage = o.prefs.escapeExits;
        s.panMode = o.prefs.panMode;
        s.pillGlobalRect = pillGlobal;
        snapshot_ = s;
        uniforms = buildUniformsLocked();
    }
    // No frame has been captured yet, so the uniforms are only stored; the first submitted frame
    // brings its own.
    canvas->updateUniforms(uniforms, RenderTrigger::none);
    canvas->updateCursorOverlay(mouseInPanel(panel_.get()), {.showHalo = o.prefs.halo, .showRail = o.prefs.rail});
    reportScale(fit.scale, placement.isRegionLock);

    installInputHookIfTrusted();
    if (!deps_.accessibility || !deps_.accessibility->isProcessTrusted()) {
        showStageCaption(readOnlyCaption(deps_.accessibility), kReadOnlyCaptionSeconds);
    }

    // A stage about a window ends when the window goes; a display stage
    // outlives whatever window was under it.
    const bool followsTarget = o.target && !o.wholeDisplay;
    CaptureTask task;
    task.displayID = DesktopCoords::displayID(*screen, *deps_.screens);
    task.captureRect = placement.captureRect;
    task.backingScale = screen->backingScale;
    task.sessionID = sessionID;
    task.followedWindowID = followsTarget ? o.target->windowID : 0;
    if (followsTarget) {
        // The task and the window's bounds record the same moment, so later movement can be
        // measured against them. They must be in place before the capture starts, because
        // continueWithStartedStream calls followWindowIfMoved.
        following_ = WindowFollowing{};
        following_->latchTask = task;
        following_->boundsAtLatch = o.target->globalBounds;
    }
    startCaptureTask(task);
}

std::optional<ScreenInfo> LiveStageController::chooseScreen(const StageStartOptions& o, Point mouseGlobal) const {
    // The most specific wish wins: a given screen, then the region, then the target, then the
    // pointer. Only the pointer case falls back to the main screen; for a region or target the
    // answer of screenContaining is final, and none means no stage.
    if (o.screen) return o.screen;
    if (o.regionGlobalRect) return DesktopCoords::screenContaining(o.regionGlobalRect->center(), *deps_.screens);
    if (o.target) return DesktopCoords::screenContaining(o.target->globalBounds.center(), *deps_.screens);
    if (auto screen = DesktopCoords::screenContaining(mouseGlobal, *deps_.screens)) return screen;
    return deps_.screens->mainScreen();
}

void LiveStageController::bringTargetForward(const TargetWindowInfo& target) {
    // The application is activated first and the window raised second, so the raise has the last
    // word on which of its windows is in front.
    if (deps_.applications) deps_.applications->activate(target.pid);
    if (deps_.accessibility && target.axWindow) deps_.accessibility->raise(*target.axWindow);
}

double LiveStageController::mainScreenBackingScale() const {
    const auto main = deps_.screens->mainScreen();
    return main ? main->backingScale : 2.0;
}

Point LiveStageController::mouseInPanel(const StagePanel* panel) const {
    if (!panel) return {};
    const Point mouse = deps_.screens->mouseLocation();
    const Rect frame = panel->frame();
    // Both points are in bottom-left screen coordinates, so a subtraction is enough: a pointer at
    // (500, 300) over a panel at (100, 50) is at (400, 250) in the panel.
    return {mouse.x - frame.minX(), mouse.y - frame.minY()};
}

bool LiveStageController::isCurrentSession(std::uint64_t sessionID) const {
    std::lock_guard lock(snapshotLock_);
    // The number alone is not enough: between a stop and the next start it is current but belongs
    // to no running stage.
    return snapshot_.active && stageSessionID_ == sessionID;
}

// ---- Capture task -------------------------------------------------------------

void LiveStageController::startCaptureTask(const CaptureTask& task) {
    // The queue is copied out because the answer may come when the controller is gone and deps_
    // can no longer be reached through this. alive is tested in the queued block, just before this
    // is used.
    MainQueue* mainQueue = deps_.mainQueue;
    deps_.capture->queryShareableContent(
        DesktopWindowsListed::yes, OffScreenWindowsListed::no,
        [this, mainQueue, alive = alive_, task](std::optional<ShareableContent> content) {
            mainQueue->async([this, alive, task, content = std::move(content)] {
                if (alive.expired()) return;
                continueWithContent(task, content);
            });
        });
}

void LiveStageController::continueWithContent(const CaptureTask& task,
                                              const std::optional<ShareableContent>& content) {
    if (!isCurrentSession(task.sessionID)) return;
    if (!content) return failCapture(task);
    const auto display = StageCapturePlan::chooseDisplay(*content, task.displayID);
    if (!display) return;  // nothing to capture: the panel stays transparent until stopped

    const std::int32_t ownPID = deps_.applications ? deps_.applications->ownPID() : 0;
    auto filter = StageCapturePlan::makeContentFilter(*content, *display, ownPID);
    filter.followedWindow = task.followedWindowID;
    const auto config = StageCapturePlan::makeStreamConfiguration(
        StageCapturePlan::sourceRect(task.captureRect, *display), task.backingScale);

    auto stream = deps_.capture->createStream(filter, config, *this);
    if (!stream) return failCapture(task);
    // A result that tests true is an error here, not a success.
    if (stream->addScreenOutput(*this, captureQueue_)) return failCapture(task);

    // The start callback holds the stream only weakly, so that the stream does not keep itself
    // alive through its own callback. This list owns it until the start is answered, and lets the
    // destructor find it.
    startingStreams_.push_back(stream);
    MainQueue* mainQueue = deps_.mainQueue;
    std::weak_ptr<CaptureStream> weakStream = stream;
    stream->startCapture([this, mainQueue, alive = alive_, weakStream, task](std::optional<CaptureError> error) {
        mainQueue->async([this, alive, weakStream, task, error] {
            if (alive.expired()) return;  // the destructor stopped the stream
            if (auto started = weakStream.lock()) continueWithStartedStream(started, task, error);
        });
    });
}

void LiveStageController::continueWithStartedStream(const std::shared_ptr<CaptureStream>& stream,
                                                    const CaptureTask& task,
                                                    const std::optional<CaptureError>& error) {
    // A stream leaves the list with its first answer, so a second answer for the same stream finds
    // nothing and changes nothing.
    const auto it = std::find(startingStreams_.begin(), startingStreams_.end(), stream);
    if (it == startingStreams_.end()) return;
    startingStreams_.erase(it);

    if (error) {
        if (isCurrentSession(task.sessionID)) failCapture(task);
        return;
    }
    if (isCurrentSession(task.sessionID)) {
        if (task.followedView) {
            adoptFollowedView(task);
        } else if (stream_) {
            // The old stream is let go only now that its successor has started, so the picture
            // does not pause in between.
            stopStreamSoon(std::exchange(stream_, nullptr));
        }
        stream_ = stream;
        // The window may have moved on while this capture started.
        followWindowIfMoved();
        return;
    }
    // The session was stopped or replaced while its capture was starting.
    stopStreamSoon(stream);
}

// Ends the stage with a toast, but only while the task's session is the current one: a failure
// that arrives after a restart must not take down the new stage.
void LiveStageController::failCapture(const CaptureTask& task) {
    if (!isCurrentSession(task.sessionID)) return;
    if (deps_.toast) {
        deps_.toast->show(captureFailureText(deps_.accessibility), ToastAccent::systemOrange,
                          kCapturePermissionToastSeconds, ToastForce::always);
    }
    stopStage(StageStop::silent);
}

void LiveStageController::stopStreamSoon(std::shared_ptr<CaptureStream> stream) {
    // The stream is parked and stopped in a later turn of the main queue, so the caller does not
    // wait for it. Streams parked before that turn are stopped together, and the blocks queued for
    // the others find an empty list.
    streamsToStop_.push_back(std::move(stream));
    deps_.mainQueue->async([this, alive = alive_] {
        if (!alive.expired()) stopStreamsDue();
    });
}

void LiveStageController::stopStreamsDue() {
    // The list is moved out first, so a stream parked while these are being stopped does not
    // change the vector under the loop.
    auto due = std::move(streamsToStop_);
    streamsToStop_.clear();
    for (auto& stream : due) stream->stopCapture(ignoreStopResult);
}

// ---- Frames -------------------------------------------------------------------

void LiveStageController::streamDidOutputFrame(CaptureStream&, const CaptureFrame& frame) {
    if (frame.type != CaptureOutputType::screen) return;
    // An incomplete frame is dropped before anything is stored, so the newest picture remains a
    // whole one.
    if (frame.status != CaptureFrameStatus::complete) return;
    if (!frame.buffer && !frame.surface) return;
    {
        std::lock_guard lock(latestBufferLock_);
        latestPixelBuffer_ = frame.buffer;
        latestSurface_ = frame.surface.surface;
    }
    bool active = false;
    StageUniforms uniforms;
    std::uint64_t sessionID = 0;
    std::shared_ptr<StageCanvasView> canvas;
    {
        std::lock_guard lock(snapshotLock_);
        active = snapshot_.active;
        // Built for each frame from the snapshot as it is now, so a pan or zoom made since the
        // last frame shows with this one.
        uniforms = buildUniformsLocked();
        sessionID = stageSessionID_;
        // The copied pointer keeps the canvas alive through submitFrame, even if stopStage resets
        // canvasView_ on the main thread in the meantime.
        canvas = canvasView_;
    }
    if (!active || !canvas) return;
    canvas->submitFrame(frame.buffer, frame.surface, uniforms, [this, alive = alive_, sessionID] {
        if (!alive.expired()) onFirstFramePresented(sessionID);
    });
}

void LiveStageController::onFirstFramePresented(std::uint64_t sessionID) {
    // A frame of an earlier session may be presented after a restart. It must not reveal the new
    // panel, which has no picture of its own yet.
    if (!isCurrentSession(sessionID)) return;
    if (panel_ && panel_->alpha() < 0.99) panel_->setAlpha(1.0);
}

void LiveStageController::streamDidStopWithError(CaptureStream& stream, const CaptureError& error) {
    // Only compared with the streams the main thread holds, never followed.
    const CaptureStream* from = &stream;
    // The description is copied because error is only a reference and may be gone when the block
    // runs. The test for the stage's own streams keeps a stream that was already replaced from
    // ending the stage.
    deps_.mainQueue->async([this, alive = alive_, from, reason = error.description] {
        if (alive.expired() || !isActive() || !isStreamOfThisStage(from)) return;
        endForLostSource(reason);
    });
}

std::optional<PixelBuffer> LiveStageController::latestCapturedFrame() const {
    // Only the pointers are copied under the lock. The pixels are read after its release, so a
    // slow read does not hold up the capture queue, which needs the same lock for its next frame.
    SharedPixelBuffer buffer;
    std::shared_ptr<CaptureSurface> surface;
    {
        std::lock_guard lock(latestBufferLock_);
        buffer = latestPixelBuffer_;
        surface = latestSurface_;
    }
    // A frame read only where the stage shows it is stale elsewhere.
    if (surface && (!buffer || surface->areaOfInterest())) buffer = surface->readPixels();
    if (!buffer) return std::nullopt;
    return *buffer;
}

// ---- Stop and preferences -----------------------------------------------------

void LiveStageController::stopStage(StageStop mode) {
    {
        // This comes first: once the snapshot is inactive and the number raised, frames and late
        // callbacks drop out while the rest is taken apart. With no stage up the tests below skip
        // what is absent, but the number still rises.
        std::lock_guard lock(snapshotLock_);
        snapshot_.active = false;
        snapshot_.spaceHeld = false;
        snapshot_.isDraggingMouse = false;
        snapshot_.isSpacePanning = false;
        snapshot_.pillGlobalRect = Rect{};
        ++stageSessionID_;
    }
    if (stream_) stopStreamSoon(std::exchange(stream_, nullptr));
    if (following_ && following_->settleCheck) following_->settleCheck->cancel();
    following_.reset();
    removeInputHook();
    if (cornerPillPanel_) {
        cornerPillPanel_->orderOut();
        cornerPillPanel_.reset();
    }
    // Reading canvasView_ needs no lock here, as it is changed on this thread. The reset further
    // down takes the lock because the capture queue reads the pointer too.
    if (canvasView_) canvasView_->clearBuffer();
    if (panel_) {
        panel_->orderOut();
        panel_.reset();
    }
    {
        std::lock_guard lock(snapshotLock_);
        canvasView_.reset();
    }
    {
        std::lock_guard lock(latestBufferLock_);
        latestPixelBuffer_.reset();
        latestSurface_.reset();
    }
    // The beacon comes last, when the snapshot is inactive and the stage's panel is gone. A
    // restart passes silent and skips it.
    if (mode == StageStop::updateBeacon) updateIdleBeaconOverlay();
}

void LiveStageController::setVisualPrefs(const StageVisualPrefs& prefs) {
    bool active = false;
    {
        // What frames are drawn with changes at once, under the lock. The panels and the canvas
        // wait for the main queue.
        std::lock_guard lock(snapshotLock_);
        activeFilter_ = prefs.filter;
        activeScaling_ = prefs.scaling;
        showHalo_ = prefs.halo;
        showRail_ = prefs.rail;
        showChrome_ = prefs.showChrome;
        snapshot_.escapeExitsStage = prefs.escapeExits;
        snapshot_.panMode = prefs.panMode;
        // This is the state at the time of the call. If the stage ends before the block runs, its
        // canvas and pill are gone and the tests for them skip the work.
        active = snapshot_.active;
    }
    deps_.mainQueue->async([this, alive = alive_, active, prefs] {
        if (alive.expired()) return;
        if (!active) {
            updateIdleBeaconOverlay();
            return;
        }
        if (canvasView_) {
            canvasView_->updateBorder(prefs.showChrome);
            // Built now rather than when the preferences arrived: a zoom or pan
            // in between must not be undone by older uniforms, which would stay
            // on screen until the next captured frame.
            StageUniforms uniforms;
            {
                std::lock_guard lock(snapshotLock_);
                uniforms = buildUniformsLocked();
            }
            // The frame already held is drawn again, because a window that does not change may
            // bring no new one for a while.
            canvasView_->updateUniforms(uniforms, RenderTrigger::renderIfFrameHeld);
        }
        if (cornerPillPanel_) {
            Rect pillGlobal;
            if (prefs.showChrome) {
                cornerPillPanel_->orderFrontRegardless();
                pillGlobal = DesktopCoords::globalRectFromBottomLeft(cornerPillPanel_->frame(),
                                                         DesktopCoords::primaryScreenHeight(*deps_.screens));
            } else {
                cornerPillPanel_->orderOut();
            }
            // The rectangle is worked out before the lock is taken, so the capture queue is not
            // kept waiting by calls into the panel. It is empty when the pill is hidden.
            std::lock_guard lock(snapshotLock_);
            snapshot_.pillGlobalRect = pillGlobal;
        }
        if (canvasView_) {
            canvasView_->updateCursorOverlay(mouseInPanel(panel_.get()),
                                             {.showHalo = prefs.halo, .showRail = prefs.rail});
        }
    });
}

// ---- Readers --------------------------------------------------------------------

bool LiveStageController::isActive() const {
    std::lock_guard lock(snapshotLock_);
    return snapshot_.active;
}

std::uint32_t LiveStageController::activeWindowID() const {
    std::lock_guard lock(snapshotLock_);
    // 0 stands for a stage without a target. stopStage leaves the value in place, so it describes
    // a running stage only while isActive() is true.
    return snapshot_.windowID;
}

StageTransformSnapshot LiveStageController::snapshotCopy() const {
    std::lock_guard lock(snapshotLock_);
    // One copy under the lock keeps the fields from the same moment together; separate reads could
    // pair a rectangle with a scale set later.
    return snapshot_;
}

std::uint64_t LiveStageController::stageSessionID() const {
    std::lock_guard lock(snapshotLock_);
    return stageSessionID_;
}

StageUniforms LiveStageController::buildUniformsLocked() const {
    // The caller must hold snapshotLock_, which guards everything read here. It is not taken
    // again, since the callers already have it.
    return StageTransform::buildUniforms(snapshot_, activeFilter_, activeScaling_);
}

Rect LiveStageController::mapScreenRectToSourceGlobalRect(const Rect& rect) {
    StageTransformSnapshot copy;
    {
        std::lock_guard lock(snapshotLock_);
        // The mapping works on a copy, so the lock is held only for the assignment and the result
        // rests on one consistent state.
        copy = snapshot_;
    }
    return StageTransform::mapScreenRectToSource(copy, rect);
}

}  // namespace vistrel

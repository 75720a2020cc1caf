#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "geometry/Point.hpp"
#include "geometry/Rect.hpp"
#include "geometry/TargetWindowInfo.hpp"
#include "model/StageScalingMode.hpp"
#include "model/VisionFilterMode.hpp"
#include "model/ZoomFitMode.hpp"
#include "model/ZoomPanMode.hpp"
#include "platform/CaptureStreamObserver.hpp"
#include "platform/MainQueue.hpp"
#include "platform/PixelBuffer.hpp"
#include "platform/ScreenInfo.hpp"
#include "platform/ShareableContent.hpp"
#include "platform/SerialQueue.hpp"
#include "stage/StageControl.hpp"
#include "stage/StageDependencies.hpp"
#include "stage/StageInputDecider.hpp"
#include "stage/StageInputDecision.hpp"
#include "stage/StageTransform.hpp"
#include "stage/StageTransformSnapshot.hpp"
#include "stage/StageUniforms.hpp"
#include "platform/LifetimeToken.hpp"

namespace vistrel {

class CaptureStream;
class StageCanvasView;
class StagePanel;

// Runs one optical-stage session at a time: the full-screen panel with its
// canvas, the capture stream, frame delivery, zoom and pan, the input
// decisions, the corner pill, captions and the idle beacon.
//
// Threads:
// - main thread: every public operation except the two marked otherwise, the
//   capture start-up continuations, the first-frame callback, the stream
//   failure continuation and the input hook's callback (onInputEvent);
// - capture queue "com.ostrand.vistrel.capture" (owned here): every captured
//   frame (streamDidOutputFrame);
// - a platform thread: streamDidStopWithError, which only logs and hands over
//   to the main queue;
// - the canvas's render queue "com.ostrand.vistrel.render": drawing.
// latestCapturedFrame may be called from any thread.
//
// Locks, never held two at a time: snapshotLock guards the snapshot, the
// session counter, the filter and halo/rail flags the uniforms and input
// decisions read, and the canvas pointer the capture queue reads;
// latestBufferLock guards the newest frame (its pixels and its surface); the
// canvas has its own stateLock.
//
// An input event takes snapshotLock once to copy the stage, is decided with
// no lock held (StageInputDecider, whose queries may reach the window
// system), and takes it once more only when the decision changes the
// snapshot, to write that change back. The copy carries the session id, and a
// change made for a session that has since ended or been replaced is dropped
// with the rest of its decision.
//
// Stale asynchronous work (capture start-up, first-frame callbacks) carries
// the session id it was made for and does nothing, or stops its stream, once
// the id has moved on.
//
// The platform is injected through StageDependencies rather than read from the
// Platform record, because three of its inputs (window queries, the box
// selector, the toast) are core services the owner wires, and tests build
// controllers against fakes side by side.
//
// Destroy it on the main thread only; it ends its session and stops every
// stream it started.
class LiveStageController final : public StageControl, private CaptureStreamObserver {
public:
    explicit LiveStageController(StageDependencies dependencies);
    ~LiveStageController() override;
    LiveStageController(const LiveStageController&) = delete;
    LiveStageController& operator=(const LiveStageController&) = delete;

    // ---- Session lifecycle ----
    // Starts a session; returns before the capture runs.
    void startStage(StageStartOptions options) override;
    void stopStage(StageStop mode) override;
    void setVisualPrefs(const StageVisualPrefs& prefs) override;
    // Any thread. A copy of the newest captured frame; none when there is none.
    // A frame the canvas drew by binding the capture's surface has no pixels
    // of its own, and one read only where the stage shows it is stale
    // elsewhere: the surface is then read as it is now, which waits for the
    // window system (a few milliseconds for a whole screen).
    std::optional<PixelBuffer> latestCapturedFrame() const override;

    bool isActive() const override;
    std::uint32_t activeWindowID() const;
    std::optional<ScreenInfo> currentTargetScreen() const override { return currentTargetScreen_; }
    double currentExtraZoom() const { return currentExtraZoom_; }

    // ---- Zoom, pan, region lock ----
    void updateZoomAndFit(ZoomFitMode fitMode, double extraZoom) override;
    void applyZoomAtPoint(std::optional<double> multiplier, std::optional<double> absoluteFactor,
                          std::optional<Point> anchorGlobal) override;
    // rect in source (desktop) global top-left coordinates.
    void applyRegionLock(const Rect& rect) override;
    // A rectangle drawn on the magnified screen, as the desktop rectangle it shows.
    Rect mapScreenRectToSourceGlobalRect(const Rect& rect) override;

    // ---- Following the keyboard ----
    TrackingArbiter::Verdict followTarget(const TrackedTarget& target, const TrackingPrefs& prefs) override;
    void setDragObserver(DragObserver observer) override { dragObserver_ = std::move(observer); }

    // ---- Input interception ----
    void installInputHookIfTrusted();
    void removeInputHook();
    // The decision for one event, with its change already written back into
    // the snapshot; performs nothing else. A pass with no effects when the
    // session changed while it was decided.
    StageInputDecision decideInputEvent(const StageInputEvent& event);
    // Performs the stage's side of a decision: the Space replay, the
    // re-enable, the publish, and schedules zoom, exit and overlay work on the
    // main queue. The answer (the verdict and the posted copy) is the hook's
    // to carry out.
    void carryOutInputDecision(const StageInputDecision& decision);
    // Posts the drag step an event and its answer make, if any, to the drag observer.
    void tellDrag(const StageInputEvent& event, const StageInputAnswer& answer);

    // ---- Presentation ----
    void showStageCaption(const std::string& text, double duration = 3.0) override;
    void updateIdleBeaconOverlay();
    void setupCornerPill(const ScreenInfo& screen, bool show);

    // ---- Capture stream callbacks ----
    // Capture queue.
    void streamDidOutputFrame(CaptureStream& stream, const CaptureFrame& frame) override;
    // Any thread.
    void streamDidStopWithError(CaptureStream& stream, const CaptureError& error) override;
    // Any thread.
    void streamSourceDidMove(CaptureStream& stream, const Rect& topLevelGlobal) override;

    // Readers for the owner's tests.
    StageTransformSnapshot snapshotCopy() const;
    std::uint64_t stageSessionID() const;
    std::shared_ptr<StageCanvasView> canvasView() const { return canvasView_; }  // main thread
    std::shared_ptr<StageCanvasView> beaconView() const { return beaconView_; }  // main thread
    bool hasAdoptedStream() const { return stream_ != nullptr; }             // main thread
    SerialQueue& captureQueue() { return captureQueue_; }

private:
    struct CaptureTask {
        std::uint32_t displayID = 0;
        Rect captureRect;
        double backingScale = 1.0;
        std::uint64_t sessionID = 0;
        std::uint32_t followedWindowID = 0;  // the target of a window stage
        // For a capture of the window where it went: the view to show once
        // it runs, and the window's top-level it was made for.
        std::optional<FollowedView> followedView;
        Rect followedTopLevel;
    };

    // Following the window of a window stage as it moves or changes size;
    // main thread. The capture reports the window's top-level; the stage's
    // view is the latch's, carried along by how far that top-level moved
    // and grew since the capture began.
    struct WindowFollowing {
        CaptureTask latchTask;
        Rect boundsAtLatch;
        std::optional<Rect> topLevelAtLatch;
        std::optional<Rect> topLevelShown;
        std::optional<Rect> topLevelWanted;
        bool restarting = false;  // a capture of the new place is starting
        // Runs once the window has kept still for a moment.
        std::shared_ptr<ScheduledWork> settleCheck;
    };
    bool isStreamOfThisStage(const CaptureStream* stream) const;
    void onSourceMoved(const Rect& topLevelGlobal);
    void followWindowIfMoved();
    void adoptFollowedView(const CaptureTask& task);
    // Ends the stage because its window can no longer be shown: one line,
    // the exit, and a toast that says why, whatever the toast setting.
    void endForLostSource(const std::string& reason);

    // Stage lifecycle steps.
    std::optional<ScreenInfo> chooseScreen(const StageStartOptions& options, Point mouseGlobal) const;
    void bringTargetForward(const TargetWindowInfo& target);
    double mainScreenBackingScale() const;
    Point mouseInPanel(const StagePanel* panel) const;
    bool isCurrentSession(std::uint64_t sessionID) const;

    // The capture task, one main-thread continuation per step.
    void startCaptureTask(const CaptureTask& task);
    void continueWithContent(const CaptureTask& task, const std::optional<ShareableContent>& content);
    void continueWithStartedStream(const std::shared_ptr<CaptureStream>& stream, const CaptureTask& task,
                                   const std::optional<CaptureError>& error);
    void failCapture(const CaptureTask& task);
    void stopStreamSoon(std::shared_ptr<CaptureStream> stream);
    void stopStreamsDue();
    void onFirstFramePresented(std::uint64_t sessionID);

    // Builds the uniforms from the snapshot; the caller holds snapshotLock.
    StageUniforms buildUniformsLocked() const;
    // The pixel scaling's answer to a zoom step: the extra zoom of the next
    // whole scale once the steps so far reach far enough, else none.
    std::optional<double> wholeZoomStepLocked(double multiplier);
    // Hands uniforms to the canvas and redraws when it holds a frame. Main
    // thread, snapshotLock not held.
    void publish(const StageUniforms& uniforms);
    void reportScale(double scale, bool isRegionLock);

    // The stage as an input event finds it, and the session it belongs to.
    struct InputStateCopy {
        StageInputDecider::StageState stage;
        std::uint64_t sessionID = 0;
    };
    // Each takes snapshotLock for the one copy or assignment.
    InputStateCopy copyInputState() const;
    // False, and nothing written, when the session is no longer sessionID.
    bool writeBackInputChange(const StageInputDecision::SnapshotChange& change, std::uint64_t sessionID);
    // The input hook's handler: decides, carries out the stage's side, answers.
    StageInputAnswer onInputEvent(const StageInputEvent& event);

    StageDependencies deps_;
    // Declared after deps_, whose queries it copies.
    StageInputDecider inputDecider_;

    std::unique_ptr<StagePanel> panel_;
    std::shared_ptr<StageCanvasView> canvasView_;  // written under snapshotLock_
    std::unique_ptr<StagePanel> cornerPillPanel_;
    std::unique_ptr<StagePanel> beaconPanel_;
    std::shared_ptr<StageCanvasView> beaconView_;
    std::shared_ptr<CaptureStream> stream_;
    // Streams created and not yet adopted or stopped, and streams waiting to
    // be stopped: the destructor stops all of them so none outlives the
    // observer it delivers to.
    std::vector<std::shared_ptr<CaptureStream>> startingStreams_;
    std::vector<std::shared_ptr<CaptureStream>> streamsToStop_;

    mutable std::mutex snapshotLock_;
    StageTransformSnapshot snapshot_;
    VisionFilterMode activeFilter_ = VisionFilterMode::normal;  // under snapshotLock_
    StageScalingMode activeScaling_ = StageScalingMode::smooth;  // under snapshotLock_
    // The zoom steps taken towards the next whole scale while the pixel
    // scaling is on (the sum of their logarithms). Under snapshotLock_.
    double pendingWholeZoom_ = 0.0;
    double currentExtraZoom_ = 1.0;
    ZoomFitMode currentFitMode_ = ZoomFitMode::fitScreen;
    std::optional<ScreenInfo> currentTargetScreen_;
    bool showHalo_ = false;   // under snapshotLock_
    bool showRail_ = false;   // under snapshotLock_
    bool showChrome_ = true;  // under snapshotLock_
    std::uint64_t stageSessionID_ = 0;

    mutable std::mutex latestBufferLock_;
    SharedPixelBuffer latestPixelBuffer_;
    std::shared_ptr<CaptureSurface> latestSurface_;

    // Following the keyboard; main thread.
    struct TrackingMove {
        std::uint64_t generation = 0;
        std::uint64_t sessionID = 0;
        Point from;
        Point to;
        double startedAt = 0.0;
    };
    void notePointerMoved();
    void checkHeldTarget();
    TrackingStageView trackingView() const;
    void moveViewToShow(const TrackedTarget& target, const TrackingPrefs& prefs);
    void stepTrackingMove(const TrackingMove& move);
    // Sets the visible source's origin (clamped) and draws it; false when the session is gone.
    bool placeViewOrigin(Point origin, std::uint64_t sessionID);
    TrackingArbiter trackingArbiter_;
    TrackingPrefs heldTrackingPrefs_;
    std::shared_ptr<ScheduledWork> heldTargetCheck_;
    std::uint64_t trackingMoveGeneration_ = 0;  // a newer move, or the pointer, ends a running one

    bool inputHookInstalled_ = false;
    std::shared_ptr<ScheduledWork> captionHideWork_;
    std::function<void()> onEscapeExit_;
    DragObserver dragObserver_;
    std::optional<WindowFollowing> following_;
    std::function<void(double, bool)> onScaleChanged_;

    // Work that may outlive the controller checks this before touching it.
    const LifetimeToken lifetime_;
    const LifetimeToken::Watch alive_ = lifetime_.watch();

    // Declared last, so it is destroyed first: frames still queued are
    // delivered while everything they touch exists.
    SerialQueue captureQueue_{"com.ostrand.vistrel.capture"};
};

}  // namespace vistrel

// A window stage follows its window: moved or resized, the window is captured
// where it now stands and the view goes with it; gone or off the screen, the
// stage ends and says why.
#include <algorithm>
#include <cstdio>

#include "geometry/DesktopCoords.hpp"
#include "platform/CaptureStream.hpp"
#include "stage/LiveStageController.hpp"
#include "stage/StageCanvasView.hpp"
#include "stage/StageToastPresenter.hpp"

namespace vistrel {

namespace {

constexpr double kLostSourceToastSeconds = 3.5;
// How long the window must keep its place before the stage follows it. A
// drag is followed where it rests, not at every step, and a manager that
// animates a window shrinking away before it hides it (openbox minimising)
// is never followed into the animation.
constexpr double kSettleSeconds = 0.3;

void ignoreStopResult(std::optional<CaptureError>) {}

}  // namespace

void LiveStageController::streamSourceDidMove(CaptureStream& stream, const Rect& topLevelGlobal) {
    // Only compared with the streams the main thread holds, never followed.
    const CaptureStream* from = &stream;
    deps_.mainQueue->async([this, alive = alive_, from, topLevelGlobal] {
        if (alive.expired() || !isStreamOfThisStage(from)) return;
        onSourceMoved(topLevelGlobal);
    });
}

bool LiveStageController::isStreamOfThisStage(const CaptureStream* stream) const {
    if (stream_.get() == stream) return true;
    return std::any_of(startingStreams_.begin(), startingStreams_.end(),
                       [stream](const auto& starting) { return starting.get() == stream; });
}

void LiveStageController::onSourceMoved(const Rect& topLevelGlobal) {
    if (!following_ || !isActive()) return;
    WindowFollowing& f = *following_;
    // The first report is where the window stood when the capture began:
    // what the latch's bounds describe.
    if (!f.topLevelAtLatch) {
        f.topLevelAtLatch = topLevelGlobal;
        f.topLevelShown = topLevelGlobal;
        return;
    }
    f.topLevelWanted = topLevelGlobal;
    if (f.settleCheck) f.settleCheck->cancel();
    f.settleCheck = deps_.mainQueue->asyncAfter(kSettleSeconds, [this, alive = alive_] {
        if (alive.expired() || !following_) return;
        following_->settleCheck.reset();
        followWindowIfMoved();
    });
}

void LiveStageController::followWindowIfMoved() {
    if (!following_) return;
    WindowFollowing& f = *following_;
    // One capture of a new place at a time; its start looks again. A window
    // still on its way is followed once it settles.
    if (f.restarting || f.settleCheck || !f.topLevelWanted || f.topLevelWanted == f.topLevelShown) return;
    const Rect& from = *f.topLevelAtLatch;
    const Rect& to = *f.topLevelWanted;
    const Rect& latched = f.boundsAtLatch;
    const Rect bounds{latched.minX() + to.minX() - from.minX(), latched.minY() + to.minY() - from.minY(),
                      std::max(latched.width() + to.width() - from.width(), 1.0),
                      std::max(latched.height() + to.height() - from.height(), 1.0)};
    const auto view = StageTransform::followWindow(snapshotCopy(), bounds, currentFitMode_, currentExtraZoom_,
                                                   DesktopCoords::mouseGlobalPoint(*deps_.screens));
    if (!view) return endForLostSource("the window left the screen");

    CaptureTask task = f.latchTask;
    task.sessionID = stageSessionID();
    task.captureRect = view->captureRect;
    task.followedView = view;
    task.followedTopLevel = to;
    f.restarting = true;
    startCaptureTask(task);
}

void LiveStageController::adoptFollowedView(const CaptureTask& task) {
    // The old place's capture stops first: none of its frames may meet the new view.
    if (stream_) std::exchange(stream_, nullptr)->stopCapture(ignoreStopResult);
    const FollowedView& view = *task.followedView;
    StageUniforms uniforms;
    bool regionLock = false;
    {
        std::lock_guard lock(snapshotLock_);
        snapshot_.captureRect = view.captureRect;
        snapshot_.visibleSourceRect = view.visibleSourceRect;
        snapshot_.destinationRect = view.fit.dst;
        snapshot_.effectiveScale = view.fit.scale;
        regionLock = snapshot_.isRegionLock;
        uniforms = buildUniformsLocked();
    }
    publish(uniforms);
    reportScale(view.fit.scale, regionLock);
    const Rect& r = view.captureRect;
    std::printf("[Vistrel] The stage follows its window to %.0fx%.0f at %.0f,%.0f\n", r.width(), r.height(),
                r.minX(), r.minY());
    std::fflush(stdout);
    if (following_) {
        following_->topLevelShown = task.followedTopLevel;
        following_->restarting = false;
    }
}

void LiveStageController::endForLostSource(const std::string& reason) {
    std::printf("[Vistrel] The stage ended: %s\n", reason.c_str());
    std::fflush(stdout);
    if (onEscapeExit_) {
        onEscapeExit_();
    } else {
        stopStage(StageStop::updateBeacon);
    }
    // After the exit, whose own cue would replace it.
    if (deps_.toast) {
        deps_.toast->show("Zoom ended: " + reason, ToastAccent::systemOrange, kLostSourceToastSeconds,
                          ToastForce::always);
    }
}

}  // namespace vistrel

#pragma once

#include <memory>
#include <optional>

#include "ContractLog.hpp"
#include "FakeCaptureService.hpp"
#include "FakeStagePanels.hpp"
#include "PlatformScope.hpp"
#include "ThreadMainQueue.hpp"
#include "stage/LiveStageController.hpp"
#include "x11/X11Desktop.hpp"

namespace vistrel::testing {

// A whole live stage on a real X session, without the application shell: the
// stage controller runs on the X11 desktop backend and its input hook, with
// the backend's capture and stage panels where it has them and
// contract-checking stand-ins where it does not (then the stage shows
// nothing, and everything else runs as in the application).
//
// Build and use it on the test's main thread, the thread of the queue.
class X11StageDriver {
public:
    X11StageDriver(x11::X11Desktop& desktop, ThreadMainQueue& queue);
    ~X11StageDriver();
    X11StageDriver(const X11StageDriver&) = delete;
    X11StageDriver& operator=(const X11StageDriver&) = delete;

    // Latches the window (a client window id) at the zoom, and waits until the
    // stage is live and its input hook installed. False when the window is
    // not on screen or the stage did not come up.
    bool latch(std::uint32_t window, double extraZoom, ZoomPanMode panMode = ZoomPanMode::locked);
    // A stage of the whole display, about no window, as F3 over the bare
    // desktop makes it; waits as latch does.
    bool latchWholeDisplay();
    // Stops the stage as the owner's exit would.
    void stop();

    LiveStageController& controller() { return *controller_; }
    StageTransformSnapshot snapshot() const { return controller_->snapshotCopy(); }
    // The source point the stage maps a screen point to (top-left = root pixels).
    Point sourceOf(Point screenPoint) const;
    // Times the stage asked its owner to end it (Escape).
    int escapeRequests() const { return escapeRequests_; }
    // Misuse the stand-ins saw.
    std::vector<std::string> violations() const { return log_.violations(); }

private:
    bool start(StageStartOptions options);

    x11::X11Desktop& desktop_;
    ThreadMainQueue& queue_;
    PlatformScope platformScope_;
    ContractLog log_;
    FakeCaptureService fakeCapture_{queue_, log_};
    FakeStagePanels fakePanels_{queue_, log_};
    bool usesFakeCapture_ = false;
    int escapeRequests_ = 0;
    // Canvases of stages that ended on their own (Escape): a render may still
    // be queued on them, and it reports to the main queue, so they are let
    // finish before the driver goes.
    std::vector<std::shared_ptr<StageCanvasView>> endedCanvases_;
    std::unique_ptr<LiveStageController> controller_;
};

}  // namespace vistrel::testing

#include "X11StageDriver.hpp"

#include "geometry/DesktopCoords.hpp"
#include "geometry/WindowTargeting.hpp"
#include "orchestration/LiveStageWiring.hpp"
#include "platform/DesktopScreens.hpp"
#include "platform/DesktopWindows.hpp"
#include "platform/StageInputHook.hpp"
#include "stage/StageCanvasView.hpp"
#include "stage/StageTransform.hpp"
#include "x11/X11StageInputHook.hpp"

namespace vistrel::testing {

namespace {

// Takes the first entry with this number that has bounds; one without bounds is passed over. Other
// absent fields become 0 or an empty string, so only the bounds are essential to a target.
std::optional<TargetWindowInfo> targetOf(const DesktopWindows& windows, std::uint32_t window) {
    for (const auto& entry : windows.onScreenWindows()) {
        if (entry.windowNumber != window || !entry.bounds) continue;
        TargetWindowInfo target;
        target.windowID = window;
        target.pid = entry.ownerPID.value_or(0);
        target.ownerName = entry.ownerName.value_or("");
        target.title = entry.windowName.value_or("");
        target.globalBounds = *entry.bounds;
        target.layer = entry.layer.value_or(0);
        return target;
    }
    return std::nullopt;
}

}  // namespace

X11StageDriver::X11StageDriver(x11::X11Desktop& desktop, ThreadMainQueue& queue)
    : desktop_(desktop), queue_(queue), platformScope_(desktop.platform()) {
    StageDependencies deps = stageDependenciesOf(desktop.platform());
    if (!deps.capture || !deps.panels) {
        usesFakeCapture_ = true;
        deps.capture = &fakeCapture_;
        deps.panels = &fakePanels_;
    }
    const WindowTargeting targeting = windowTargetingOf(desktop.platform());
    // Captured by value, because the local goes away with the constructor while the controller
    // keeps calling these.
    deps.findPIDUnderGlobalPoint = [targeting](Point p) { return targeting.findPIDUnderGlobalPoint(p); };
    deps.visibleAmbientGlobalRects = [targeting] { return targeting.visibleAmbientGlobalRects(); };
    controller_ = std::make_unique<LiveStageController>(std::move(deps));
}

X11StageDriver::~X11StageDriver() {
    stop();
    // The controller goes before the checks, so whatever its destruction stops or hides is counted
    // too.
    controller_.reset();
    if (usesFakeCapture_) {
        fakeCapture_.verifyStreamsStopped();
        fakePanels_.verifyStagePanelsHidden();
    }
}

bool X11StageDriver::latch(std::uint32_t window, double extraZoom, ZoomPanMode panMode) {
    const auto target = targetOf(*desktop_.platform().windows, window);
    if (!target) return false;
    StageStartOptions options;
    options.target = target;
    options.extraZoom = extraZoom;
    options.prefs.panMode = panMode;
    return start(std::move(options));
}

bool X11StageDriver::latchWholeDisplay() {
    StageStartOptions options;
    options.wholeDisplay = true;
    return start(std::move(options));
}

bool X11StageDriver::start(StageStartOptions options) {
    options.prefs.showChrome = false;
    options.onEscape = [this] {
        ++escapeRequests_;
        // The canvas is fetched before the stage stops, and the shared pointer keeps it alive
        // until stop has waited for its renders.
        if (auto canvas = controller_->canvasView()) endedCanvases_.push_back(std::move(canvas));
        controller_->stopStage(StageStop::silent);
    };
    controller_->startStage(options);
    if (usesFakeCapture_) {
        // Each step waits for the controller to make the request that the next line answers. With
        // the final wait, the limits add up to 5 + 5 + 10 = 20.
        queue_.runUntil([&] { return fakeCapture_.pendingQueries() > 0; }, 5.0);
        const auto screens = desktop_.platform().screens->screens();
        ShareableContent content;
        for (const auto& screen : screens) {
            content.displays.push_back(
                {screen.displayNumber.value_or(0), DesktopCoords::globalRectFromBottomLeft(screen.frame, screens.front().frame.height())});
        }
        fakeCapture_.answerContentQuery(content);
        queue_.runUntil([&] { return fakeCapture_.lastStream() != nullptr; }, 5.0);
        if (auto stream = fakeCapture_.lastStream()) stream->completeStart();
    }
    auto* hook = desktop_.stageInput();
    // Without a hook the condition can't hold, so this runs to its limit and returns false.
    return queue_.runUntil([&] { return controller_->hasAdoptedStream() && hook && hook->isInstalled(); }, 10.0);
}

void X11StageDriver::stop() {
    if (!controller_) return;
    // A render still queued holds the canvas; it is let finish here, so the
    // canvas goes on this thread while everything it refers to still exists.
    if (auto canvas = controller_->canvasView()) endedCanvases_.push_back(std::move(canvas));
    // After Escape the stage is already inactive and isn't stopped twice.
    if (controller_->isActive()) controller_->stopStage(StageStop::silent);
    for (const auto& canvas : endedCanvases_) canvas->renderQueue().waitUntilIdle();
    endedCanvases_.clear();
    // Gives what the finished renders posted to the main queue a chance to run.
    queue_.runFor(0.05);
}

// Unclamped, so a point over a letter-box bar isn't pulled onto the picture's edge.
Point X11StageDriver::sourceOf(Point screenPoint) const {
    return StageTransform::mapScreenPointToSource(controller_->snapshotCopy(), screenPoint, SourcePointClamp::none);
}

}  // namespace vistrel::testing

/*
 * Drives a real stage controller through fakes, with the test playing the part of the main loop
 * and the capture service. startLive() brings a session up step by step, settle() lets the queues
 * run dry, and finish() tears the controller down and collects the violations from the shared log.
 */
#include "StageHarness.hpp"

#include <gtest/gtest.h>

#include "geometry/DesktopCoords.hpp"
#include "stage/StageCanvasView.hpp"

namespace vistrel::testing {

StageHarness::StageHarness(const Rect& frame, double backingScale, std::uint32_t id)
    : screenFrame(frame), displayID(id) {
    ScreenInfo screen = FakeDesktop::screenAt(frame, id);
    screen.backingScale = backingScale;
    desktop.setScreens({screen});
    desktop.setMouseLocation(frame.center());
    // Created last because it receives pointers to the fakes, which must already hold the screen
    // and the pointer position.
    controller_ = std::make_unique<LiveStageController>(dependencies());
}

StageHarness::~StageHarness() {
    // An empty controller_ means the test has already called finish() and looked at the violations
    // itself.
    if (!controller_) return;
    for (const auto& violation : finish()) ADD_FAILURE() << "contract violation: " << violation;
}

StageDependencies StageHarness::dependencies() {
    StageDependencies deps;
    deps.mainQueue = &mainQueue;
    deps.screens = &desktop;
    deps.capture = &capture;
    deps.panels = &panels;
    deps.applications = &host;
    deps.accessibility = &host;
    deps.inputHook = &hook;
    deps.toast = &toast;
    // The lambdas read the harness fields when called, so a test can change them during a session.
    // A point is looked up by its 100-unit cell: (250, 130) has the key (2, 1). pidEverywhere
    // overrides the map.
    deps.findPIDUnderGlobalPoint = [this](Point q) -> std::optional<std::int32_t> {
        if (pidEverywhere) return pidEverywhere;
        const auto it = pidByGlobalCell.find({static_cast<int>(q.x) / 100, static_cast<int>(q.y) / 100});
        if (it == pidByGlobalCell.end()) return std::nullopt;
        return it->second;
    };
    deps.visibleAmbientGlobalRects = [this] { return ambientRects; };
    deps.isBoxSelectionActive = [this] { return boxSelectionActive; };
    return deps;
}

void StageHarness::startLive(StageStartOptions options) {
    if (!options.onEscape) options.onEscape = [this] { ++escapeCalls; };
    if (!options.onScaleChanged) {
        options.onScaleChanged = [this](double scale, bool region) { scaleReports.emplace_back(scale, region); };
    }
    controller_->startStage(options);
    // The queue is run between the steps so that work posted by one step is done before the next
    // answer arrives.
    mainQueue.runPending();
    capture.answerContentQuery(content());
    mainQueue.runPending();
    if (auto stream = capture.lastStream()) stream->completeStart();
    mainQueue.runPending();
}

ShareableContent StageHarness::content(std::vector<ShareableContent::Application> apps) const {
    ShareableContent c;
    c.displays.push_back({displayID, DesktopCoords::globalRectFromBottomLeft(screenFrame, screenFrame.height())});
    c.applications = std::move(apps);
    return c;
}

void StageHarness::settle() {
    // Work can pass back and forth between the main queue and the worker queues, so one pass is
    // not enough. The views are fetched anew in each round because a main queue task may create or
    // remove them, and the last run picks up what the workers posted.
    for (int round = 0; round < 4; ++round) {
        mainQueue.runPending();
        controller_->captureQueue().waitUntilIdle();
        if (auto canvas = controller_->canvasView()) canvas->renderQueue().waitUntilIdle();
        if (auto beacon = controller_->beaconView()) beacon->renderQueue().waitUntilIdle();
    }
    mainQueue.runPending();
}

CaptureFrame StageHarness::completeFrame(int width, int height) {
    CaptureFrame frame;
    frame.status = CaptureFrameStatus::complete;
    frame.buffer = std::make_shared<const PixelBuffer>(PixelBuffer::make(width, height));
    return frame;
}

bool StageHarness::deliverFrame(int width, int height) {
    auto stream = capture.lastStream();
    return stream && stream->deliver(completeFrame(width, height));
}

std::shared_ptr<FakeCanvasBackend> StageHarness::stageBackend() const {
    auto panel = stagePanel();
    return panel ? panel->backend : nullptr;
}

// Turns a top-left point into the desktop's bottom-left one: on a screen 1600 high, y = 100
// becomes 1500.
void StageHarness::setMouseGlobal(Point q) { desktop.setMouseLocation({q.x, screenFrame.height() - q.y}); }

std::vector<std::string> StageHarness::finish() {
    settle();
    // A stopped stage must have cleaned up by itself, so this is checked before the controller's
    // destructor could do it. The checks after the reset also cover a stage that was still active.
    // Call finish() once, since settle() needs the controller.
    if (!controller_->isActive()) {
        panels.verifyStagePanelsHidden();
        hook.verifyRemoved();
    }
    controller_.reset();
    mainQueue.runPending();
    panels.verifyStagePanelsHidden();
    hook.verifyRemoved();
    capture.verifyStreamsStopped();
    return log.violations();
}

}  // namespace vistrel::testing

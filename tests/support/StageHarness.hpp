#pragma once

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "ContractLog.hpp"
#include "FakeCaptureService.hpp"
#include "FakeDesktop.hpp"
#include "FakeInputHook.hpp"
#include "FakeStageHost.hpp"
#include "FakeStagePanels.hpp"
#include "RecordingStageToast.hpp"
#include "VirtualMainQueue.hpp"
#include "stage/LiveStageController.hpp"

namespace vistrel::testing {

// A live stage wired to contract-checking fakes: one screen, a virtual main
// queue, a capture service answered by the test, fake panels and input hook.
// The capture and render queues are real threads.
//
// Build it on the test's main thread. finish() checks that nothing was left on
// screen, running or installed once the stage is stopped, destroys the
// controller and returns every contract violation seen; the destructor calls
// it when the test did not and fails the test on any violation.
class StageHarness {
public:
    // The screen is a bottom-left frame; the pointer starts at its centre.
    explicit StageHarness(const Rect& screenFrame = Rect{0, 0, 2000, 1600}, double backingScale = 1.0,
                          std::uint32_t displayID = 7);
    ~StageHarness();

    StageDependencies dependencies();
    LiveStageController& controller() { return *controller_; }

    // Starts a stage with the options, then answers the content query with
    // this screen's display and finishes starting its stream: a live session.
    void startLive(StageStartOptions options);
    // The content of the one display (and the applications given).
    ShareableContent content(std::vector<ShareableContent::Application> apps = {}) const;

    // Runs the main queue, then waits for the capture queue and the canvas's
    // render queue, until nothing is left to do.
    void settle();
    // A complete frame of the size, delivered through the last stream.
    bool deliverFrame(int width = 64, int height = 48);
    static CaptureFrame completeFrame(int width, int height);

    std::shared_ptr<FakePanelRecord> stagePanel() const { return panels.last(StagePanelKind::stage); }
    std::shared_ptr<FakeCanvasBackend> stageBackend() const;

    std::vector<std::string> finish();

    // Moves the pointer to a top-left point (single screen at the origin).
    void setMouseGlobal(Point q);

    ContractLog log;
    VirtualMainQueue mainQueue;
    FakeDesktop desktop;
    FakeCaptureService capture{mainQueue, log};
    FakeStagePanels panels{mainQueue, log};
    FakeInputHook hook{mainQueue, log};
    FakeStageHost host{mainQueue, log};
    RecordingStageToast toast{mainQueue, log};
    std::map<std::pair<int, int>, std::int32_t> pidByGlobalCell;  // keyed by (x/100, y/100)
    std::optional<std::int32_t> pidEverywhere;
    std::vector<Rect> ambientRects;
    bool boxSelectionActive = false;
    std::vector<std::pair<double, bool>> scaleReports;
    int escapeCalls = 0;
    const Rect screenFrame;
    const std::uint32_t displayID;

private:
    std::unique_ptr<LiveStageController> controller_;
};

}  // namespace vistrel::testing

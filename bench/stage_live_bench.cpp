// The live stage's per-event and per-frame costs: the input decision for one
// pointer event, and the frame path (uniforms built from the snapshot, the
// frame submitted, the coalesced draw on the render queue) with a backend
// that draws nothing.
#include <benchmark/benchmark.h>

#include <deque>
#include <mutex>

#include "platform/CaptureService.hpp"
#include "platform/CaptureStream.hpp"
#include "platform/DesktopScreens.hpp"
#include "platform/MainQueue.hpp"
#include "platform/StageCanvasBackend.hpp"
#include "platform/StageInputHook.hpp"
#include "platform/StagePanel.hpp"
#include "platform/StagePanelFactory.hpp"
#include "stage/LiveStageController.hpp"
#include "stage/StageCanvasView.hpp"

namespace vistrel {
namespace {

class BenchMainQueue final : public MainQueue {
public:
    void async(Task fn) override {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(fn));
    }
    std::shared_ptr<ScheduledWork> asyncAfter(double, Task fn) override {
        async(std::move(fn));
        return nullptr;
    }
    double now() const override { return 0.0; }
    bool isMainThread() const override { return true; }
    void drain() {
        for (;;) {
            Task task;
            {
                std::lock_guard lock(mutex_);
                if (tasks_.empty()) return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }

private:
    std::mutex mutex_;
    std::deque<Task> tasks_;
};

class OneScreen final : public DesktopScreens {
public:
    std::vector<ScreenInfo> screens() const override { return {screen()}; }
    std::optional<ScreenInfo> mainScreen() const override { return screen(); }
    Point mouseLocation() const override { return {960, 540}; }
    std::uint32_t mainDisplayID() const override { return 1; }
    static ScreenInfo screen() { return {{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 1u, 1.0}; }
};

// Never answers: the stage stays in its starting state, which is all the
// frame path needs.
class SilentCapture final : public CaptureService {
public:
    void queryShareableContent(DesktopWindowsListed, OffScreenWindowsListed, ContentCompletion) override {}
    std::shared_ptr<CaptureStream> createStream(const CaptureContentFilter&, const CaptureStreamConfiguration&,
                                                CaptureStreamObserver&) override {
        return nullptr;
    }
    void captureImage(const CaptureContentFilter&, const CaptureStreamConfiguration&, ImageCompletion) override {}
};

class NullStream final : public CaptureStream {
public:
    std::optional<CaptureError> addScreenOutput(CaptureStreamObserver&, SerialQueue&) override { return {}; }
    void startCapture(Completion) override {}
    void stopCapture(Completion) override {}
};

class NoOpBackend final : public StageCanvasBackend {
public:
    bool isReady() const override { return true; }
    void configureDrawable(Size, double) override {}
    void setOverlays(const StageOverlays&) override {}
    void flushTextureCache() override {}
    bool createTexture(const SharedPixelBuffer& frame) override { return frame != nullptr; }
    bool beginFrame() override { return true; }
    void draw(const StageUniforms& uniforms) override { benchmark::DoNotOptimize(uniforms); }
    void present() override {}
};

class NoOpPanel final : public StagePanel {
public:
    NoOpPanel(StagePanelKind kind, Rect frame) : kind_(kind), frame_(frame) {}
    StagePanelKind kind() const override { return kind_; }
    StageWindowLevel level() const override { return StageWindowLevel::canvas; }
    Rect frame() const override { return frame_; }
    void setAlpha(double alpha) override { alpha_ = alpha; }
    double alpha() const override { return alpha_; }
    void orderFrontRegardless() override {}
    void orderOut() override {}
    bool isOnScreen() const override { return false; }
    std::shared_ptr<StageCanvasBackend> makeCanvasBackend() override { return std::make_shared<NoOpBackend>(); }

private:
    StagePanelKind kind_;
    Rect frame_;
    double alpha_ = 1.0;
};

class NoOpPanels final : public StagePanelFactory {
public:
    std::unique_ptr<StagePanel> makePanel(StagePanelKind kind, const Rect& frame) override {
        return std::make_unique<NoOpPanel>(kind, frame);
    }
};

struct LiveStage {
    LiveStage() {
        StageDependencies deps;
        deps.mainQueue = &mainQueue;
        deps.screens = &screens;
        deps.capture = &capture;
        deps.panels = &panels;
        deps.findPIDUnderGlobalPoint = [](Point) -> std::optional<std::int32_t> { return 55; };
        deps.visibleAmbientGlobalRects = [] { return std::vector<Rect>{}; };
        deps.isBoxSelectionActive = [] { return false; };
        controller = std::make_unique<LiveStageController>(deps);
        StageStartOptions options;
        options.wholeDisplay = true;
        options.extraZoom = 3.0;
        options.prefs.halo = true;
        controller->startStage(options);
        mainQueue.drain();
    }
    ~LiveStage() {
        controller->stopStage(StageStop::silent);
        mainQueue.drain();
    }

    BenchMainQueue mainQueue;
    OneScreen screens;
    SilentCapture capture;
    NoOpPanels panels;
    std::unique_ptr<LiveStageController> controller;
};

// A pointer move inside the destination: snapshot copy, mapping, the cursor
// overlay request and a relocated copy for the target.
void BM_DecideInputEventMouseMoved(benchmark::State& state) {
    LiveStage stage;
    StageInputEvent e;
    e.type = StageEventType::mouseMoved;
    double x = 100;
    for (auto _ : state) {
        e.location = {x, 500};
        x = x > 1800 ? 100 : x + 1;
        auto decision = stage.controller->decideInputEvent(e);
        benchmark::DoNotOptimize(decision);
    }
}
BENCHMARK(BM_DecideInputEventMouseMoved);

// A drag that is clicked through: the snapshot copy, clamping and the delta
// scaling (a drag changes no pointer state, so nothing is written back).
void BM_DecideInputEventDrag(benchmark::State& state) {
    LiveStage stage;
    StageInputEvent down;
    down.type = StageEventType::leftMouseDown;
    down.location = {900, 500};
    stage.controller->decideInputEvent(down);
    StageInputEvent e;
    e.type = StageEventType::leftMouseDragged;
    e.mouseDeltaX = 3;
    e.mouseDeltaY = -2;
    double x = 100;
    for (auto _ : state) {
        e.location = {x, 500};
        x = x > 1800 ? 100 : x + 1;
        auto decision = stage.controller->decideInputEvent(e);
        benchmark::DoNotOptimize(decision);
    }
}
BENCHMARK(BM_DecideInputEventDrag);

// One captured frame end to end: the newest-frame store, uniforms built under
// the snapshot lock, submit, and the draw on the render queue (waited for, so
// every frame is drawn).
void BM_FramePathPerFrame(benchmark::State& state) {
    LiveStage stage;
    NullStream stream;
    CaptureFrame frame;
    frame.status = CaptureFrameStatus::complete;
    frame.buffer = std::make_shared<const PixelBuffer>(PixelBuffer::make(1920, 1080));
    auto canvas = stage.controller->canvasView();
    for (auto _ : state) {
        stage.controller->streamDidOutputFrame(stream, frame);
        canvas->renderQueue().waitUntilIdle();
    }
    stage.mainQueue.drain();
}
BENCHMARK(BM_FramePathPerFrame)->UseRealTime();

// The capture queue's share alone, with draws coalescing behind it.
void BM_FramePathCaptureSide(benchmark::State& state) {
    LiveStage stage;
    NullStream stream;
    CaptureFrame frame;
    frame.status = CaptureFrameStatus::complete;
    frame.buffer = std::make_shared<const PixelBuffer>(PixelBuffer::make(1920, 1080));
    for (auto _ : state) stage.controller->streamDidOutputFrame(stream, frame);
    stage.controller->canvasView()->renderQueue().waitUntilIdle();
    stage.mainQueue.drain();
}
BENCHMARK(BM_FramePathCaptureSide)->UseRealTime();

}  // namespace
}  // namespace vistrel

BENCHMARK_MAIN();

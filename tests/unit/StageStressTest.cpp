#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "StageHarness.hpp"
#include "platform/KeyboardEvent.hpp"

namespace vistrel::testing {
namespace {

// Frames pour in on the capture queue and a reader borrows the newest one
// from a third thread, while the main thread zooms, pans, changes the
// preferences and stops and starts sessions. Run under ThreadSanitizer, this
// must finish without a race, a deadlock or a contract violation.
TEST(StageStress, FramesKeepArrivingWhileTheMainThreadReshapesTheStage) {
    StageHarness h;
    StageStartOptions options;
    options.wholeDisplay = true;
    options.extraZoom = 2.0;
    options.prefs.halo = true;
    h.startLive(options);

    std::atomic<bool> done{false};
    std::atomic<int> delivered{0};
    std::thread capture([&] {
        const CaptureFrame frame = StageHarness::completeFrame(32, 24);
        while (!done.load()) {
            if (auto stream = h.capture.lastStream(); stream && stream->deliver(frame)) ++delivered;
            std::this_thread::yield();
        }
    });
    std::atomic<int> borrowed{0};
    std::thread reader([&] {
        while (!done.load()) {
            if (h.controller().latestCapturedFrame()) ++borrowed;
            std::this_thread::yield();
        }
    });

    auto& c = h.controller();
    auto drawsSoFar = [&h] {
        std::size_t draws = 0;
        for (const auto& panel : h.panels.records(StagePanelKind::stage)) {
            if (panel->backend) draws += panel->backend->drawCount();
        }
        return draws;
    };
    for (int i = 0; i < 400; ++i) {
        switch (i % 8) {
            case 0: c.applyZoomAtPoint(i % 16 == 0 ? 1.3 : 0.8, std::nullopt, Point{400.0 + i, 300.0}); break;
            case 1: h.hook.deliver(StageInputEvent{.type = StageEventType::keyDown, .location = {}, .keyCode = KeyCode::rightArrow}); break;
            case 2: {
                StageInputEvent e{.type = StageEventType::otherMouseDown, .location = {900, 700}};
                h.hook.deliver(e);
                e.type = StageEventType::otherMouseDragged;
                e.location = {880, 690};
                h.hook.deliver(e);
                e.type = StageEventType::otherMouseUp;
                h.hook.deliver(e);
                break;
            }
            case 3: {
                StageVisualPrefs prefs;
                prefs.filter = static_cast<VisionFilterMode>(i % 5);
                prefs.halo = i % 3 == 0;
                prefs.rail = i % 2 == 0;
                prefs.showChrome = i % 4 == 3;
                prefs.panMode = static_cast<ZoomPanMode>(i % 3);
                c.setVisualPrefs(prefs);
                break;
            }
            case 4: h.hook.deliver(StageInputEvent{.type = StageEventType::mouseMoved, .location = {50.0 + i, 800}}); break;
            case 5: c.applyRegionLock({100.0 + i, 100, 300, 200}); break;
            case 6: (void)c.mapScreenRectToSourceGlobalRect({10, 10, 400, 300}); break;
            case 7:
                if (i % 40 == 7) {
                    c.stopStage(i % 80 == 7 ? StageStop::updateBeacon : StageStop::silent);
                    h.mainQueue.runPending();
                    h.startLive(options);
                }
                break;
        }
        h.mainQueue.runPending();
    }
    // On a loaded machine the capture thread may barely have run: let it go
    // on until at least one frame reached a canvas, so the run proves something.
    for (int i = 0; i < 10000 && drawsSoFar() == 0; ++i) {
        h.mainQueue.runPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    done = true;
    capture.join();
    reader.join();
    h.settle();

    EXPECT_GT(delivered.load(), 0);
    EXPECT_GT(drawsSoFar(), 0u);
    c.stopStage(StageStop::silent);
    EXPECT_THAT(h.finish(), ::testing::IsEmpty());
}

}  // namespace
}  // namespace vistrel::testing

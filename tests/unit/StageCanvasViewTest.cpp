/*
 * Drives a stage canvas on a fake backend and checks what it draws, when it draws, and which
 * callbacks it runs. Tests hand it frames, surfaces, uniforms or overlays from the main thread;
 * drawing happens on the canvas's render queue, and first-frame callbacks come back through a
 * virtual main queue. Results are therefore read after draining the render queue first and the
 * main queue second. Coalescing tests hold the render queue shut with a promise so that requests
 * pile up behind it. The last tests call the overlay geometry functions alone, without a canvas.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "ContractLog.hpp"
#include "FakeCanvasBackend.hpp"
#include "FakeCaptureSurface.hpp"
#include "stage/StageTransform.hpp"
#include "VirtualMainQueue.hpp"
#include "stage/StageCanvasView.hpp"
#include "stage/StageOverlayGeometry.hpp"

namespace vistrel::testing {
namespace {

using ::testing::IsEmpty;

// Returned as a shared pointer so that a test can check by pointer identity which frame was drawn,
// not merely that an equal one was.
SharedPixelBuffer frame(int width, int height = 10) {
    return std::make_shared<const PixelBuffer>(PixelBuffer::make(width, height));
}

// The scale serves as a tag: each submit gets its own value, and the recorded draw shows which
// uniforms it used. The other fields keep their defaults.
StageUniforms uniformsWithScale(float scale) {
    StageUniforms u;
    u.scaleAndFilter = {scale, 0.0f};
    return u;
}

// A canvas on a fake backend; the test thread is the main thread.
struct CanvasFixture : ::testing::Test {
    // Both queues are emptied before the log is read, so that violations from work still queued
    // are counted too. This uses the view, so a test that resets it must put a new one in its
    // place before it ends.
    void TearDown() override {
        view->renderQueue().waitUntilIdle();
        mainQueue.runPending();
        EXPECT_THAT(log.violations(), IsEmpty());
    }
    // The render queue goes first because a finished draw posts its first-frame callback to the
    // main queue. In the other order that callback would still be pending when drain returns.
    void drain() {
        view->renderQueue().waitUntilIdle();
        mainQueue.runPending();
    }

    // Members are initialised in this order and destroyed in reverse. The backend and the view are
    // built from the log and the main queue, so those two must stay declared above them.
    ContractLog log;
    VirtualMainQueue mainQueue;
    std::shared_ptr<FakeCanvasBackend> backend = std::make_shared<FakeCanvasBackend>(mainQueue, log);
    // 600 x 400 points at a backing scale of 2 give the 1200 x 800 drawable that the first test
    // expects.
    std::shared_ptr<StageCanvasView> view = StageCanvasView::make({600, 400}, backend, mainQueue, 2.0);
};

TEST_F(CanvasFixture, StartsWithTheDefaultUniformsAndNoFrame) {
    EXPECT_EQ(view->latestUniforms(), StageUniforms{});
    EXPECT_FALSE(view->hasRenderedFirstFrame());
    EXPECT_FALSE(view->renderScheduled());
    EXPECT_EQ(backend->drawableSize(), (Size{1200, 800}));
    // The border path is inset by 1.5 points on each side: 600 - 3 = 597 and 400 - 3 = 397.
    EXPECT_EQ(view->overlays().border.path, (Rect{1.5, 1.5, 597, 397}));
}

TEST_F(CanvasFixture, TenFramesWhileADrawIsQueuedCostOneDrawOfTheTenth) {
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    view->renderQueue().async([opened] { opened.wait(); });  // keeps the queued draw from starting

    std::atomic<int> callbacks[10] = {};
    std::vector<SharedPixelBuffer> frames;
    for (int i = 0; i < 10; ++i) {
        // Width 10 + i and scale i + 1 identify each submit. The tenth is 19 wide with scale 10,
        // which are the values expected of the single draw below.
        frames.push_back(frame(10 + i));
        view->submitPixelBuffer(frames.back(), uniformsWithScale(static_cast<float>(i + 1)),
                                [&callbacks, i] { ++callbacks[i]; });
        EXPECT_TRUE(view->renderScheduled());
    }
    // The gate must open before drain, which would otherwise wait forever for the blocked render
    // queue.
    gate.set_value();
    drain();

    const auto draws = backend->draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].frame, frames.back());
    EXPECT_EQ(draws[0].uniforms.scaleAndFilter[0], 10.0f);
    EXPECT_EQ(draws[0].uniforms.texSize, (std::array<float, 2>{19, 10}));
    // Picture and callback come from different calls: the draw takes the newest frame when it
    // runs, while the callback stays the one given by the call that scheduled it. The callbacks of
    // the nine coalesced calls are dropped.
    EXPECT_EQ(callbacks[0].load(), 1) << "the call that queued the draw keeps its callback";
    for (int i = 1; i < 10; ++i) EXPECT_EQ(callbacks[i].load(), 0) << "coalesced call " << i;
    EXPECT_FALSE(view->renderScheduled());
    EXPECT_TRUE(view->hasRenderedFirstFrame());
}

TEST_F(CanvasFixture, FirstFrameCallbackRunsOnTheMainQueueOnceUntilClearBuffer) {
    int firstFrames = 0;
    // A plain int is enough here because the callback runs inside runPending, on the test thread.
    auto count = [&] { ++firstFrames; };
    view->submitPixelBuffer(frame(8), {}, count);
    view->renderQueue().waitUntilIdle();
    EXPECT_EQ(firstFrames, 0) << "not on the render queue";
    mainQueue.runPending();
    EXPECT_EQ(firstFrames, 1);

    view->submitPixelBuffer(frame(8), {}, count);
    drain();
    EXPECT_EQ(firstFrames, 1);

    view->clearBuffer();
    EXPECT_FALSE(view->latestPixelBuffer());
    EXPECT_FALSE(view->hasRenderedFirstFrame());
    EXPECT_EQ(backend->flushCount(), 1);
    view->submitPixelBuffer(frame(8), {}, count);
    drain();
    EXPECT_EQ(firstFrames, 2) << "clearBuffer re-arms the first frame";
    // The second submit was drawn as well; only its callback was held back, because the first
    // frame had already been reported.
    EXPECT_EQ(backend->drawCount(), 3u);
}

TEST_F(CanvasFixture, UniformsRedrawOnlyWhenAFrameIsHeldAndAskedTo) {
    // With no frame held the new uniforms are stored but nothing is drawn, even though the trigger
    // asks for a render.
    view->updateUniforms(uniformsWithScale(3), RenderTrigger::renderIfFrameHeld);
    drain();
    EXPECT_EQ(backend->drawCount(), 0u);
    EXPECT_EQ(view->latestUniforms().scaleAndFilter[0], 3.0f);

    view->submitPixelBuffer(frame(8), uniformsWithScale(4), nullptr);
    drain();
    // RenderTrigger::none leaves the count at 1 although a frame is held. The next call, with the
    // other trigger, brings it to 2 and draws scale 6.
    view->updateUniforms(uniformsWithScale(5), RenderTrigger::none);
    drain();
    EXPECT_EQ(backend->drawCount(), 1u);
    view->updateUniforms(uniformsWithScale(6), RenderTrigger::renderIfFrameHeld);
    drain();
    ASSERT_EQ(backend->drawCount(), 2u);
    EXPECT_EQ(backend->draws()[1].uniforms.scaleAndFilter[0], 6.0f);
}

// A backend whose picture went stale (the drawn cursor moved, the window
// was exposed) asks for a redraw; the canvas draws its newest frame again,
// and nothing while it holds none.
TEST_F(CanvasFixture, RedrawRequestDrawsTheHeldFrameAgainAndNothingWithoutOne) {
    // The return value says only that a request handler is installed. Whether anything is drawn
    // shows in the draw count after the drain.
    ASSERT_TRUE(backend->requestRedraw()) << "the canvas installs its request on the backend";
    drain();
    EXPECT_EQ(backend->drawCount(), 0u);

    const auto held = frame(8);
    view->submitPixelBuffer(held, uniformsWithScale(2), nullptr);
    drain();
    ASSERT_TRUE(backend->requestRedraw());
    drain();
    const auto draws = backend->draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[1].frame, held);
    EXPECT_EQ(draws[1].uniforms.scaleAndFilter[0], 2.0f);

    view->clearBuffer();
    ASSERT_TRUE(backend->requestRedraw());
    drain();
    EXPECT_EQ(backend->drawCount(), 2u) << "a cleared canvas has nothing to redraw";
}

TEST_F(CanvasFixture, RedrawRequestsCoalesceWithAQueuedDraw) {
    view->submitPixelBuffer(frame(8), {}, nullptr);
    drain();
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    view->renderQueue().async([opened] { opened.wait(); });
    // The five requests arrive while the render queue is blocked, so they share one draw. With the
    // draw of the submitted frame that makes 2.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(backend->requestRedraw());
    gate.set_value();
    drain();
    EXPECT_EQ(backend->drawCount(), 2u);
}

TEST_F(CanvasFixture, OverlayOnlyCanvasDrawsOnRequestWithoutAFrame) {
    // An ordinary canvas without a frame ignores redraw requests. After this call the canvas draws
    // its overlays with a null frame instead.
    view->makeOverlayOnly();
    view->updateCursorOverlay({30, 40}, {.showHalo = true, .showRail = false});
    ASSERT_TRUE(backend->requestRedraw());
    drain();
    const auto draws = backend->draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].frame, nullptr);
    EXPECT_FALSE(view->hasRenderedFirstFrame()) << "overlays alone are no first frame";

    backend->setReady(false);
    ASSERT_TRUE(backend->requestRedraw());
    drain();
    EXPECT_EQ(backend->drawCount(), 1u) << "a backend without a device draws nothing";
}

TEST_F(CanvasFixture, RedrawRequestAfterTheViewIsGoneDoesNothing) {
    view->submitPixelBuffer(frame(8), {}, nullptr);
    drain();
    // The backend outlives the view and keeps the installed request handler, so the call below
    // still returns true. The handler must cope with a view that no longer exists.
    view.reset();
    EXPECT_TRUE(backend->requestRedraw());
    mainQueue.runPending();
    EXPECT_EQ(backend->drawCount(), 1u);
    // TearDown needs a view. This one gets a backend of its own, so the old backend plays no part
    // in it.
    view = StageCanvasView::make({10, 10}, std::make_shared<FakeCanvasBackend>(mainQueue, log), mainQueue, 1.0);
}

TEST_F(CanvasFixture, NoDeviceNeverDrawsNorRevealsTheStage) {
    backend->setReady(false);
    int firstFrames = 0;
    view->submitPixelBuffer(frame(8), {}, [&] { ++firstFrames; });
    drain();
    EXPECT_EQ(backend->drawCount(), 0u);
    // The callback is what reveals the stage, so without a device it must not run, or an empty
    // stage would be shown.
    EXPECT_EQ(firstFrames, 0);
    EXPECT_FALSE(view->hasRenderedFirstFrame());
}

TEST_F(CanvasFixture, FailedTextureSkipsTheDrawAndTheNextOneTriesAgain) {
    int firstFrames = 0;
    // A failed texture must leave the canvas as if nothing had been shown. The first-frame report
    // stays armed, and the second submit, not the first, brings firstFrames to 1.
    backend->setTextureFails(true);
    view->submitPixelBuffer(frame(8), {}, [&] { ++firstFrames; });
    drain();
    EXPECT_EQ(backend->drawCount(), 0u);
    EXPECT_FALSE(view->hasRenderedFirstFrame());
    backend->setTextureFails(false);
    view->submitPixelBuffer(frame(9), {}, [&] { ++firstFrames; });
    drain();
    EXPECT_EQ(backend->drawCount(), 1u);
    EXPECT_EQ(firstFrames, 1);
}

TEST_F(CanvasFixture, EmptyFrameIsNotDrawn) {
    // This is a valid pointer to a buffer without a picture, so checking the pointer for null is
    // not enough to refuse it.
    view->submitPixelBuffer(std::make_shared<const PixelBuffer>(), {}, nullptr);
    drain();
    EXPECT_EQ(backend->drawCount(), 0u);
}

TEST_F(CanvasFixture, ADrawQueuedForAViewThatIsGoneDoesNothing) {
    std::promise<void> gate;
    // The lambda owns the shared future, so the blocked job has what it waits on for as long as it
    // is queued.
    view->renderQueue().async([opened = gate.get_future().share()] { opened.wait(); });
    view->submitPixelBuffer(frame(8), {}, nullptr);
    // The gate has to be opened from a second thread, because view.reset() below blocks the test
    // thread until the render queue is empty. The delay lets the reset begin while the submitted
    // draw is still held back.
    std::thread opener([&gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        gate.set_value();
    });
    view.reset();  // drains the render queue: the queued draw finds no view
    // The thread refers to the local gate, and destroying a std::thread that has not been joined
    // ends the program.
    opener.join();
    EXPECT_EQ(backend->drawCount(), 0u);
    view = StageCanvasView::make({10, 10}, std::make_shared<FakeCanvasBackend>(mainQueue, log), mainQueue, 1.0);
}

// ---- Frames drawn from the capture's surface ----------------------------------------

// Whether the backend can bind the frame's surface decides what is drawn, and
// tells the capture whether it must go on reading pixels back.
struct SurfaceCase {
    const char* name;
    bool backendBinds;
    bool framePixels;
    // What is drawn: the surface, the pixels, or nothing.
    enum class Drawn { surface, pixels, nothing } drawn;
    bool pixelsWantedAfter;
};

// GoogleTest prints a failing parameter with this operator. It is found through the type's
// namespace, so it has to stay beside SurfaceCase.
std::ostream& operator<<(std::ostream& out, const SurfaceCase& c) { return out << c.name; }

// Combines the canvas fixture with a table parameter, so that each row starts with a fresh canvas,
// backend and queue.
class SurfaceFrames : public CanvasFixture, public ::testing::WithParamInterface<SurfaceCase> {};

TEST_P(SurfaceFrames, DrawTheBoundSurfaceOrThePixelsAndSayWhichTheCaptureMustSend) {
    const SurfaceCase& c = GetParam();
    backend->setBindsSurfaces(c.backendBinds);
    auto surface = std::make_shared<FakeCaptureSurface>(40, 30);
    // The opposite of what is expected, so a canvas that says nothing fails.
    surface->setPixelsWanted(!c.pixelsWantedAfter);
    const SharedPixelBuffer pixels = c.framePixels ? frame(40, 30) : nullptr;
    int firstFrames = 0;
    // The 7 is the surface's serial, which has to reach the recorded draw unchanged.
    view->submitFrame(pixels, {surface, 7, 0}, uniformsWithScale(2), [&] { ++firstFrames; });
    drain();

    EXPECT_EQ(surface->pixelsWanted(), c.pixelsWantedAfter);
    const auto draws = backend->draws();
    // A refused surface without pixels leaves nothing to show. The canvas asks for pixels and
    // keeps waiting, and the test returns here because draws[0] does not exist.
    if (c.drawn == SurfaceCase::Drawn::nothing) {
        EXPECT_THAT(draws, IsEmpty());
        EXPECT_EQ(firstFrames, 0) << "nothing shown yet: the panel stays hidden";
        return;
    }
    ASSERT_EQ(draws.size(), 1u);
    // Surface and pixel buffer are both 40 x 30, so the texture size is the same whichever of them
    // is drawn.
    EXPECT_EQ(draws[0].uniforms.texSize, (std::array<float, 2>{40, 30}));
    EXPECT_EQ(firstFrames, 1);
    if (c.drawn == SurfaceCase::Drawn::surface) {
        EXPECT_EQ(draws[0].surface.surface, surface);
        EXPECT_EQ(draws[0].surface.serial, 7u);
        EXPECT_EQ(draws[0].frame, nullptr);
        EXPECT_FALSE(surface->areaOfInterest()) << "a bound surface is not read back at all";
    } else {
        EXPECT_EQ(draws[0].frame, pixels);
        EXPECT_FALSE(draws[0].surface);
        // Drawn from read-back pixels: the capture need read only what the draw shows.
        EXPECT_EQ(surface->areaOfInterest(), StageTransform::framePixelsShown(draws[0].uniforms, 40, 30));
    }
}

// GoogleTest accepts only letters, digits and underscores in these names and requires them to be
// unique, so a new row must follow the same pattern.
INSTANTIATE_TEST_SUITE_P(
    Table, SurfaceFrames,
    ::testing::Values(
        SurfaceCase{"bound_so_pixels_are_no_longer_wanted", true, true, SurfaceCase::Drawn::surface, false},
        SurfaceCase{"bound_without_pixels", true, false, SurfaceCase::Drawn::surface, false},
        SurfaceCase{"refused_so_the_pixels_are_drawn_and_wanted", false, true, SurfaceCase::Drawn::pixels, true},
        SurfaceCase{"refused_without_pixels_waits_for_them", false, false, SurfaceCase::Drawn::nothing, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A frame without pixels is still a frame: new uniforms and the backend's
// redraw requests draw it again.
TEST_F(CanvasFixture, AFrameOfTheSurfaceAloneIsRedrawn) {
    backend->setBindsSurfaces(true);
    auto surface = std::make_shared<FakeCaptureSurface>(40, 30);
    view->submitFrame(nullptr, {surface, 1, 0}, uniformsWithScale(2), nullptr);
    drain();
    view->updateUniforms(uniformsWithScale(3), RenderTrigger::renderIfFrameHeld);
    drain();
    ASSERT_TRUE(backend->requestRedraw());
    drain();
    const auto draws = backend->draws();
    // One draw each for the submit, the new uniforms and the redraw request.
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[1].uniforms.scaleAndFilter[0], 3.0f);
    EXPECT_EQ(draws[2].surface.surface, surface);

    view->clearBuffer();
    ASSERT_TRUE(backend->requestRedraw());
    drain();
    EXPECT_EQ(backend->drawCount(), 3u) << "a cleared canvas holds no surface either";
}

// ---- Overlays ---------------------------------------------------------------------

TEST_F(CanvasFixture, CursorOverlayPlacesRailAndHaloOrHidesThem) {
    // The rail is 48 high and centred on the cursor, 10 - 24 = -14, and spans the full width of
    // 600. The halo is a 52-point circle around the cursor: 100 - 26 = 74 and 10 - 26 = -16.
    // Neither is clipped to the view.
    view->updateCursorOverlay({100, 10}, {.showHalo = true, .showRail = true});
    auto o = backend->lastOverlays();
    EXPECT_FALSE(o.rail.hidden);
    EXPECT_EQ(o.rail.frame, (Rect{0, -14, 600, 48})) << "partly below the bottom edge";
    EXPECT_FALSE(o.halo.hidden);
    EXPECT_EQ(o.halo.circleBounds, (Rect{74, -16, 52, 52}));
    view->updateCursorOverlay({300, 200}, {});
    o = backend->lastOverlays();
    EXPECT_TRUE(o.rail.hidden);
    EXPECT_TRUE(o.halo.hidden);
}

TEST_F(CanvasFixture, BorderFollowsTheChromeSetting) {
    // Overlay changes reach the backend within the call, so these tests read lastOverlays without
    // a drain.
    view->updateBorder(false);
    EXPECT_TRUE(backend->lastOverlays().border.hidden);
    view->updateBorder(true);
    EXPECT_FALSE(backend->lastOverlays().border.hidden);
    EXPECT_EQ(backend->lastOverlays().border.path, (Rect{1.5, 1.5, 597, 397}));
}

TEST_F(CanvasFixture, CaptionBannerShowsAndHides) {
    view->setCaptionBanner(std::string("Hello"));
    auto caption = backend->lastOverlays().caption;
    EXPECT_FALSE(caption.hidden);
    EXPECT_EQ(caption.text, "Hello");
    // The banner leaves 40 points on either side of the 600-point view, hence 520. The text is
    // inset by 18 and 8 points: 520 - 36 = 484 and 52 - 16 = 36.
    EXPECT_EQ(caption.bannerFrame, (Rect{40, 28, 520, 52}));
    EXPECT_EQ(caption.textFrame, (Rect{18, 8, 484, 36}));
    EXPECT_EQ(caption.textContentsScale, 2.0);
    // An empty string hides the banner just as no string does.
    view->setCaptionBanner(std::string());
    EXPECT_TRUE(backend->lastOverlays().caption.hidden);
    view->setCaptionBanner(std::nullopt);
    EXPECT_TRUE(backend->lastOverlays().caption.hidden);
}

// A compositor that copies window contents on damage can keep the first of
// two pictures presented close together and miss the second, leaving a stale
// stage on screen. Once presents pause after such a burst, the last picture
// is presented again, exactly once; lone presents cost nothing extra.
struct PauseCase {
    const char* name;
    // Times are absolute and must ascend, because the test advances the clock by the difference
    // between each one and now.
    std::vector<double> redrawsAt;  // seconds after the first frame was drawn at 0
    // The total number of repeats over the whole row, one for each burst.
    int repeatsOnceStill;
};

class PresentsPausing : public CanvasFixture, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(PresentsPausing, RepeatTheLastPictureOnlyAfterABurst) {
    const PauseCase& c = GetParam();
    const SharedPixelBuffer held = frame(20);
    view->submitPixelBuffer(held, uniformsWithScale(1.0f), nullptr);
    drain();
    for (double at : c.redrawsAt) {
        mainQueue.advance(at - mainQueue.now());
        view->updateUniforms(uniformsWithScale(static_cast<float>(2.0 + at)), RenderTrigger::renderIfFrameHeld);
        drain();
    }
    // Each redraw has to be a draw of its own. Had two been coalesced, the row would not describe
    // the presents it claims to.
    ASSERT_EQ(backend->drawCount(), 1 + c.redrawsAt.size());
    // After 0.1 seconds the last burst must not have been repeated yet, while an earlier one has
    // been. For twoBursts that is 2 - 1 = 1; for rows without a burst, max keeps the expected
    // count at 0. The steady stream relies on the same limit: its gaps of 0.1 seconds must not
    // count as a pause.
    mainQueue.advance(0.1);
    drain();
    EXPECT_EQ(backend->presentAgainCount(), std::max(0, c.repeatsOnceStill - 1))
        << "the last burst's picture was repeated before the presents paused";
    // By now the pause is long enough for the outstanding repeat. The count must match exactly, so
    // a repeat that set off further repeats would fail here.
    mainQueue.advance(1.0);
    drain();
    EXPECT_EQ(backend->presentAgainCount(), c.repeatsOnceStill);
    EXPECT_EQ(backend->drawCount(), 1 + c.redrawsAt.size()) << "repeating a picture draws nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Table, PresentsPausing,
    ::testing::Values(PauseCase{"aLoneFrame", {}, 0}, PauseCase{"drawsFarApart", {0.5, 1.0}, 0},
                      PauseCase{"twoCloseTogether", {0.05}, 1},
                      PauseCase{"aSteadyStreamThatStops", {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8}, 1},
                      PauseCase{"twoBursts", {0.05, 1.0, 1.05}, 2}),
    [](const auto& info) { return info.param.name; });

struct BannerCase {
    const char* name;
    double viewWidth;
    std::string text;
    Rect expectedBanner;
};

class CaptionBannerGeometry : public ::testing::TestWithParam<BannerCase> {};

TEST_P(CaptionBannerGeometry, SizesAndCentres) {
    const auto& c = GetParam();
    const auto banner = StageOverlayGeometry::captionBanner(c.viewWidth, c.text);
    EXPECT_EQ(banner.bannerFrame, c.expectedBanner);
    // The text frame is relative to the banner, inset by 18 points at the sides and 8 at top and
    // bottom.
    EXPECT_EQ(banner.textFrame,
              (Rect{18, 8, c.expectedBanner.width() - 36, c.expectedBanner.height() - 16}));
}

// The width is the view's minus 80, at most 960, and the banner is centred: a 2000-point view
// gives (2000 - 960) / 2 = 520. The height depends on the text length, 52 up to 75 characters and
// 92 from 76 on.
INSTANTIATE_TEST_SUITE_P(
    Table, CaptionBannerGeometry,
    ::testing::Values(BannerCase{"narrowView", 600, "short", {40, 28, 520, 52}},
                      BannerCase{"wideViewCapsAt960", 2000, "short", {520, 28, 960, 52}},
                      BannerCase{"75CharactersIsShort", 2000, std::string(75, 'a'), {520, 28, 960, 52}},
                      BannerCase{"76CharactersIsTall", 2000, std::string(76, 'a'), {520, 28, 960, 92}},
                      // 75 two-byte characters are 150 bytes but still 75 characters.
                      BannerCase{"charactersNotBytes", 2000, [] {
                                     std::string s;
                                     for (int i = 0; i < 75; ++i) s += "\xC3\xA9";
                                     return s;
                                 }(), {520, 28, 960, 52}}),
    [](const auto& info) { return info.param.name; });

// The pill is 312 x 34. On the first screen x = (1440 - 312) / 2 = 564 and, with y pointing up, y
// = 900 - 14 - 34 = 852. The second screen shows that its own origin is added: -1920 + 804 = -1116
// and 200 + 1080 - 48 = 1232.
TEST(CornerPillGeometry, SitsCentredFourteenPointsBelowTheTopAndLeavesTheTitleBarButtonsFree) {
    struct Case {
        Rect screen;  // bottom-left
        Rect pill;
    };
    const Case cases[] = {
        {{0, 0, 1440, 900}, {564, 852, 312, 34}},
        {{-1920, 200, 1920, 1080}, {-1116, 1232, 312, 34}},
        {{0, 0, 1280, 800}, {484, 752, 312, 34}},
    };
    for (const Case& c : cases) {
        const Rect pill = StageOverlayGeometry::cornerPillFrame(c.screen);
        EXPECT_EQ(pill, c.pill);
        // A fitted window's title bar runs along the top; its buttons sit in
        // the 200 points at either end.
        const Rect topLeft{c.screen.minX(), c.screen.maxY() - 60, 200, 60};
        const Rect topRight{c.screen.maxX() - 200, c.screen.maxY() - 60, 200, 60};
        // The narrowest screen is the tightest case: at 1280 points the pill spans 484 to 796,
        // between button areas that end at 200 and start at 1080.
        EXPECT_FALSE(pill.intersection(topLeft)) << "covers the title bar's left end";
        EXPECT_FALSE(pill.intersection(topRight)) << "covers the title bar's right end";
    }
}

}  // namespace
}  // namespace vistrel::testing

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "CpuTestPictures.hpp"
#include "VirtualMainQueue.hpp"
#include "platform/cpu/CpuStageCanvasBackend.hpp"
#include "stage/StageCanvasView.hpp"

namespace vistrel {
namespace {

using testing::compareBytes;
using testing::makeUniforms;
using testing::noisePicture;

// A screen in memory: each present copies the handed area, as a window
// would show it, and the calls are recorded.
class MemoryPresenter : public CpuFramePresenter {
public:
    void present(const CpuSurface& frame, CpuArea area) override {
        std::lock_guard lock(mutex_);
        EXPECT_FALSE(area.isEmpty());
        EXPECT_EQ(area, area.clippedTo(frame.width, frame.height)) << "an area outside the picture";
        if (screen_.width != frame.width || screen_.height != frame.height) {
            EXPECT_EQ(area, (CpuArea{{0, frame.height}, {0, frame.width}})) << "a new size must be presented whole";
            screen_ = PixelBuffer::make(frame.width, frame.height);
        }
        const std::size_t left = static_cast<std::size_t>(area.columns.begin) * 4;
        for (int y = area.rows.begin; y < area.rows.end; ++y) {
            std::memcpy(screen_.row(y) + left, frame.row(y) + left, static_cast<std::size_t>(area.columns.count()) * 4);
        }
        calls_.push_back(area);
        changed_.notify_all();
    }
    PixelBuffer screen() const {
        std::lock_guard lock(mutex_);
        return screen_;
    }
    std::vector<CpuArea> takeCalls() {
        std::lock_guard lock(mutex_);
        return std::exchange(calls_, {});
    }
    bool waitForCalls(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return calls_.size() >= count; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    PixelBuffer screen_;
    std::vector<CpuArea> calls_;
};

constexpr Size kView{160, 120};
constexpr double kScale = 1.5;  // 240 x 180 pixels

SharedPixelBuffer frameOf(int w, int h, bool inverted = false) {
    auto b = std::make_shared<PixelBuffer>(noisePicture(w, h));
    if (inverted)
        for (auto& v : b->bgra) v = static_cast<std::uint8_t>(255 - v);
    return b;
}

const StageUniforms kUniforms = makeUniforms({0.1f, 0.1f, 0.4f, 0.4f}, {0.05f, 0.0f, 0.9f, 1.0f}, {61, 47}, 3.0f, 2);

StageOverlays withCursorOverlays(Point bottomLeft, bool halo, bool rail) {
    StageOverlays o;
    o.border.path = Rect(1.5, 1.5, kView.width - 3, kView.height - 3);
    o.halo.hidden = !halo;
    o.halo.circleBounds = Rect(bottomLeft.x - 26, bottomLeft.y - 26, 52, 52);
    o.rail.hidden = !rail;
    o.rail.frame = Rect(0, bottomLeft.y - 24, kView.width, 48);
    return o;
}

CpuCursorSprite arrowAt(double x, double y) {
    CpuCursorSprite c;
    c.position = Point{x, y};
    c.width = 5;
    c.height = 7;
    c.hotspotX = 1;
    c.hotspotY = 1;
    auto argb = std::make_shared<std::vector<std::uint32_t>>(35, 0xFFFFFFFFu);
    (*argb)[17] = 0x80000000u;  // half-transparent black in the middle
    c.argb = argb;
    return c;
}

// One draw as the canvas makes it.
void drawOnce(CpuStageCanvasBackend& backend, const SharedPixelBuffer& frame, const StageUniforms& u) {
    ASSERT_TRUE(backend.createTexture(frame));
    ASSERT_TRUE(backend.beginFrame());
    backend.draw(u);
    backend.present();
}

int rowsIn(const std::vector<CpuArea>& calls) {
    int n = 0;
    for (const auto& a : calls) n += a.rows.count();
    return n;
}

int pixelsIn(const std::vector<CpuArea>& calls) {
    int n = 0;
    for (const auto& a : calls) n += a.rows.count() * a.columns.count();
    return n;
}

std::vector<CpuArea> wholeScreen(int width, int height) { return {CpuArea{{0, height}, {0, width}}}; }

// A fresh backend's full picture of the same state.
PixelBuffer fullRedraw(const SharedPixelBuffer& frame, const StageOverlays& overlays,
                       const CpuCursorSprite& cursor = {}) {
    auto presenter = std::make_shared<MemoryPresenter>();
    CpuStageCanvasBackend backend(presenter, {.threads = 1});
    backend.configureDrawable(kView, kScale);
    backend.setOverlays(overlays);
    backend.setCursorSource([cursor] { return cursor; });
    drawOnce(backend, frame, kUniforms);
    return presenter->screen();
}

class CpuCanvasBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        backend.configureDrawable(kView, kScale);
        backend.setCursorSource([this] {
            std::lock_guard lock(cursorMutex);
            return cursor;
        });
        backend.setRedrawRequest([this] { ++redrawRequests; });
    }
    void setCursor(const CpuCursorSprite& c) {
        std::lock_guard lock(cursorMutex);
        cursor = c;
    }

    std::shared_ptr<MemoryPresenter> presenter = std::make_shared<MemoryPresenter>();
    CpuStageCanvasBackend backend{presenter, {.threads = 2}};
    std::mutex cursorMutex;
    CpuCursorSprite cursor;
    int redrawRequests = 0;
    SharedPixelBuffer frame = frameOf(61, 47);
};

TEST_F(CpuCanvasBackendTest, FirstDrawPresentsTheWholePictureOfTheProgramAndOverlays) {
    const StageOverlays overlays = withCursorOverlays({80, 60}, true, true);
    backend.setOverlays(overlays);
    drawOnce(backend, frame, kUniforms);
    EXPECT_EQ(presenter->takeCalls(), wholeScreen(240, 180));

    const PixelBuffer screen = presenter->screen();
    ASSERT_EQ(screen.width, 240);
    ASSERT_EQ(screen.height, 180);
    // Far from every overlay the picture is the program's own.
    CpuStageExecutor executor({.threads = 1});
    const PixelBuffer program = executor.render(*frame, kUniforms, 240, 180);
    EXPECT_EQ(std::memcmp(screen.row(20) + 40 * 4, program.row(20) + 40 * 4, 4), 0);
    // The border's stroke (3 points centred on a path 1.5 in) covers pixel
    // column 1 fully: the stroke colour over the program's pixel (on a row
    // clear of the rail and the halo).
    const std::uint8_t* under = program.row(20) + 1 * 4;
    const std::uint8_t* got = screen.row(20) + 1 * 4;
    const double stroke[3] = {0.74, 0.88, 0.16};  // blue, green, red
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(got[k], under[k] * (1 - 0.78) + stroke[k] * 255 * 0.78, 1.0) << "channel " << k;
    }
    // The halo's ring passes 26 points right of the pointer: (80+26)*1.5 = 159 px, row (120-60)*1.5 = 90.
    EXPECT_NE(std::memcmp(screen.row(90) + 159 * 4, program.row(90) + 159 * 4, 3), 0);
}

TEST_F(CpuCanvasBackendTest, NothingChangedDrawsAndPresentsNothing) {
    backend.setOverlays(withCursorOverlays({80, 60}, true, false));
    drawOnce(backend, frame, kUniforms);
    presenter->takeCalls();
    const int before = redrawRequests;
    backend.setOverlays(withCursorOverlays({80, 60}, true, false));
    EXPECT_EQ(redrawRequests, before) << "identical overlays asked for a draw";
    drawOnce(backend, frame, kUniforms);
    EXPECT_TRUE(presenter->takeCalls().empty());
    EXPECT_TRUE(backend.lastDrawnAreas().empty());
}

// A rasterised banner (text included) replaces the painter's own at the
// banner's pixels; it is rasterised once per caption, and only presents that
// put pixels on the screen are reported.
TEST_F(CpuCanvasBackendTest, CaptionImageIsPlacedAtTheBannerAndRasterisedOncePerCaption) {
    int rasterised = 0;
    backend.setCaptionRasterizer([&](const StageOverlays::Caption& caption, double scale) {
        ++rasterised;
        // Opaque red, premultiplied BGRA, at the banner's pixel size.
        PixelBuffer image = PixelBuffer::make(static_cast<int>(std::lround(caption.bannerFrame.width() * scale)),
                                              static_cast<int>(std::lround(caption.bannerFrame.height() * scale)));
        for (std::size_t i = 0; i < image.bgra.size(); i += 4) {
            image.bgra[i + 2] = 200;
            image.bgra[i + 3] = 255;
        }
        return image;
    });
    std::vector<SharedPixelBuffer> reported;
    backend.setPresentListener([&](const SharedPixelBuffer& shown) { reported.push_back(shown); });
    StageOverlays overlays;
    overlays.caption.hidden = false;
    overlays.caption.bannerFrame = Rect(20, 10, 100, 30);  // pixels x 30..180, y (120-40)*1.5 = 120..165
    overlays.caption.text = "one";
    backend.setOverlays(overlays);
    drawOnce(backend, frame, kUniforms);
    const PixelBuffer screen = presenter->screen();
    const std::uint8_t* inside = screen.row(140) + 100 * 4;
    EXPECT_EQ(inside[0], 0);
    EXPECT_EQ(inside[1], 0);
    EXPECT_EQ(inside[2], 200);
    CpuStageExecutor executor({.threads = 1});
    const PixelBuffer program = executor.render(*frame, kUniforms, 240, 180);
    EXPECT_EQ(std::memcmp(screen.row(118) + 100 * 4, program.row(118) + 100 * 4, 3), 0) << "above the banner";
    EXPECT_EQ(std::memcmp(screen.row(140) + 28 * 4, program.row(140) + 28 * 4, 3), 0) << "left of the banner";

    drawOnce(backend, frame, kUniforms);  // nothing changed
    overlays.caption.text = "two";
    backend.setOverlays(overlays);
    drawOnce(backend, frame, kUniforms);
    EXPECT_EQ(rasterised, 2) << "one image per caption";
    ASSERT_EQ(reported.size(), 2u) << "the unchanged draw presented";
    EXPECT_EQ(reported.front(), frame);
    EXPECT_EQ(backend.presentCount(), 2u);
}

struct MoveCase {
    const char* name;
    StageOverlays before;
    StageOverlays after;
    CpuCursorSprite cursorBefore;
    CpuCursorSprite cursorAfter;
    int mostRows;  // of 180
};

void PrintTo(const MoveCase& c, std::ostream* out) { *out << c.name; }

class PartialRedraw : public CpuCanvasBackendTest, public ::testing::WithParamInterface<MoveCase> {};

// After a move only some rows are redrawn, and the screen then equals a full
// redraw of the new state: nothing of the old halo, rail or cursor is left.
TEST_P(PartialRedraw, LeavesTheScreenEqualToAFullRedraw) {
    const MoveCase& c = GetParam();
    backend.setOverlays(c.before);
    setCursor(c.cursorBefore);
    drawOnce(backend, frame, kUniforms);
    presenter->takeCalls();

    const int before = redrawRequests;
    backend.setOverlays(c.after);
    setCursor(c.cursorAfter);
    backend.cursorChanged();
    EXPECT_GT(redrawRequests, before);
    drawOnce(backend, frame, kUniforms);

    const auto calls = presenter->takeCalls();
    EXPECT_GT(rowsIn(calls), 0);
    EXPECT_LE(rowsIn(calls), c.mostRows);
    const PixelBuffer expected = fullRedraw(frame, c.after, c.cursorAfter);
    EXPECT_EQ(compareBytes(presenter->screen(), expected).largest, 0) << compareBytes(presenter->screen(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Moves, PartialRedraw,
    ::testing::Values(
        // Halo: 52 + 4 points tall, 84 pixels, plus a pixel of margin each way, old and new place.
        MoveCase{"haloMovesDown", withCursorOverlays({80, 90}, true, false), withCursorOverlays({80, 70}, true, false),
                 {}, {}, 120},
        MoveCase{"haloMovesFar", withCursorOverlays({40, 100}, true, false), withCursorOverlays({120, 20}, true, false),
                 {}, {}, 180},
        MoveCase{"haloHidden", withCursorOverlays({80, 60}, true, false), withCursorOverlays({80, 60}, false, false),
                 {}, {}, 90},
        MoveCase{"railAppears", withCursorOverlays({80, 60}, false, false), withCursorOverlays({80, 60}, false, true),
                 {}, {}, 76},
        MoveCase{"haloAndRailFollowThePointer", withCursorOverlays({30, 30}, true, true),
                 withCursorOverlays({31, 33}, true, true), {}, {}, 100},
        MoveCase{"partlyOffTheBottom", withCursorOverlays({80, 10}, true, true),
                 withCursorOverlays({80, 14}, true, true), {}, {}, 70},
        MoveCase{"cursorMoves", withCursorOverlays({80, 60}, false, false), withCursorOverlays({80, 60}, false, false),
                 arrowAt(10, 10), arrowAt(100, 150), 20},
        MoveCase{"cursorLeavesTheCanvas", withCursorOverlays({80, 60}, false, false),
                 withCursorOverlays({80, 60}, false, false), arrowAt(200, 170), CpuCursorSprite{}, 10}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CpuCanvasBackendTest, NewFrameOrUniformsRedrawEverything) {
    drawOnce(backend, frame, kUniforms);
    presenter->takeCalls();

    const SharedPixelBuffer next = frameOf(61, 47, true);
    drawOnce(backend, next, kUniforms);
    EXPECT_EQ(presenter->takeCalls(), wholeScreen(240, 180));

    StageUniforms zoomed = kUniforms;
    zoomed.scaleAndFilter[0] = 4.0f;
    drawOnce(backend, next, zoomed);
    EXPECT_EQ(presenter->takeCalls(), wholeScreen(240, 180));

    StageOverlays overlays;
    overlays.border = withCursorOverlays({0, 0}, false, false).border;
    overlays.border.hidden = true;
    backend.setOverlays(overlays);
    drawOnce(backend, next, zoomed);
    EXPECT_EQ(presenter->takeCalls(), wholeScreen(240, 180)) << "the border runs down every row";
}

// The next frame of a stream, changed (inverted) only inside `box`.
SharedPixelBuffer successorOf(const SharedPixelBuffer& frame, FrameBox box, std::uint64_t sequenceStep = 1) {
    auto next = std::make_shared<PixelBuffer>(*frame);
    for (int y = box.y; y < box.y + box.height; ++y) {
        for (int x = box.x; x < box.x + box.width; ++x) {
            std::uint8_t* p = next->row(y) + static_cast<std::size_t>(x) * 4;
            for (int k = 0; k < 3; ++k) p[k] = static_cast<std::uint8_t>(255 - p[k]);
        }
    }
    next->sequence = frame->sequence + sequenceStep;
    next->changedBox = box;
    return next;
}

struct FrameChangeCase {
    const char* name;
    FrameBox box;
    std::uint64_t sequenceStep;
    StageOverlays overlays;
    CpuCursorSprite cursor;
    // The presented pixels, of 240 x 180: at least, and at most.
    int fewestPixels;
    int mostPixels;
};

void PrintTo(const FrameChangeCase& c, std::ostream* out) { *out << c.name; }

class FrameChange : public CpuCanvasBackendTest, public ::testing::WithParamInterface<FrameChangeCase> {};

// A frame that follows the one on screen redraws only the output pixels that
// read its changed box, overlays over them included, and the screen then
// equals a full redraw of the new frame. A frame that does not follow it,
// or says nothing of what changed, is drawn whole.
TEST_P(FrameChange, RedrawsOnlyWhatReadsTheChangedBox) {
    const FrameChangeCase& c = GetParam();
    auto first = std::make_shared<PixelBuffer>(*frame);
    first->sequence = 7;
    backend.setOverlays(c.overlays);
    setCursor(c.cursor);
    drawOnce(backend, first, kUniforms);
    presenter->takeCalls();

    const SharedPixelBuffer next = successorOf(first, c.box, c.sequenceStep);
    drawOnce(backend, next, kUniforms);
    const auto calls = presenter->takeCalls();
    EXPECT_GE(pixelsIn(calls), c.fewestPixels);
    EXPECT_LE(pixelsIn(calls), c.mostPixels);
    const PixelBuffer expected = fullRedraw(next, c.overlays, c.cursor);
    EXPECT_EQ(compareBytes(presenter->screen(), expected).largest, 0) << compareBytes(presenter->screen(), expected);
    // The picture kept for later partial presents must be right outside the
    // area too: an overlay painted there twice would surface with the next move.
    EXPECT_EQ(compareBytes(backend.picture(), expected).largest, 0) << compareBytes(backend.picture(), expected);
}

// The destination is columns 12..228 of 240 and every row; the visible
// source is columns 6.1..30.5 of 61 and rows 4.7..23.5 of 47, so a texel
// is about 8.9 x 9.6 pixels and a changed texel reaches about three of them
// each way (bilinear taps and the mask's).
INSTANTIATE_TEST_SUITE_P(
    Boxes, FrameChange,
    ::testing::Values(
        FrameChangeCase{"smallBoxInTheMiddle", {16, 12, 4, 3}, 1, {}, {}, 40 * 30, 70 * 65},
        FrameChangeCase{"underTheHaloAndCursor", {16, 12, 4, 3}, 1, withCursorOverlays({70, 70}, true, true),
                        arrowAt(100, 70), 40 * 30, 70 * 65},
        FrameChangeCase{"atTheVisibleCorner", {6, 4, 1, 1}, 1, {}, {}, 5 * 5, 25 * 25},
        FrameChangeCase{"outsideTheVisibleColumns", {40, 10, 2, 5}, 1, {}, {}, 0, 0},
        FrameChangeCase{"theWholeFrameLeavesTheLetterBox", {0, 0, 61, 47}, 1, {}, {}, 216 * 180, 216 * 180},
        FrameChangeCase{"aSkippedFrame", {16, 12, 4, 3}, 2, {}, {}, 240 * 180, 240 * 180}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CpuCanvasBackendTest, ANewDrawableSizeIsPresentedWhole) {
    drawOnce(backend, frame, kUniforms);
    presenter->takeCalls();
    backend.configureDrawable(kView, 2.0);
    drawOnce(backend, frame, kUniforms);
    EXPECT_EQ(presenter->takeCalls(), wholeScreen(320, 240));
    EXPECT_EQ(backend.picture().width, 320);
}

TEST_F(CpuCanvasBackendTest, AnEmptyFrameMakesNoTexture) {
    EXPECT_FALSE(backend.createTexture(nullptr));
    EXPECT_FALSE(backend.createTexture(std::make_shared<PixelBuffer>()));
}

// The real canvas on its render queue: a frame submitted from another thread
// is drawn and presented whole; a cursor overlay change then redraws only
// the halo's rows, and the screen equals a full redraw.
TEST(CpuCanvasBackendOnTheCanvas, DrawsSubmittedFramesAndFollowsTheHalo) {
    testing::VirtualMainQueue queue;
    auto presenter = std::make_shared<MemoryPresenter>();
    auto backend = std::make_shared<CpuStageCanvasBackend>(presenter, CpuStageExecutor::Options{.threads = 2});
    auto canvas = StageCanvasView::make(kView, backend, queue, kScale);
    std::weak_ptr<StageCanvasView> weak = canvas;
    backend->setRedrawRequest([weak] {
        if (auto c = weak.lock()) c->scheduleRender(nullptr);
    });
    canvas->updateBorder(true);

    const SharedPixelBuffer frame = frameOf(61, 47);
    bool firstFrame = false;
    canvas->submitPixelBuffer(frame, kUniforms, [&] { firstFrame = true; });
    ASSERT_TRUE(presenter->waitForCalls(1));
    const auto first = presenter->takeCalls();
    EXPECT_EQ(first.front(), wholeScreen(240, 180).front());

    canvas->updateCursorOverlay({80, 60}, {.showHalo = true, .showRail = false});
    ASSERT_TRUE(presenter->waitForCalls(1));
    const auto calls = presenter->takeCalls();
    EXPECT_LT(rowsIn(calls), 180);

    const StageOverlays overlays = canvas->overlays();
    // A queued draw holds the canvas while it runs; the canvas must not end
    // on its own render queue, so let the queue finish first.
    canvas->renderQueue().waitUntilIdle();
    canvas.reset();
    EXPECT_EQ(compareBytes(presenter->screen(), fullRedraw(frame, overlays)).largest, 0);
    queue.runPending();
    EXPECT_TRUE(firstFrame);
}

}  // namespace
}  // namespace vistrel

namespace vistrel {
namespace {

// The beacon: no frame ever, the background colour and the halo.
TEST_F(CpuCanvasBackendTest, AnOverlayOnlyCanvasDrawsWithoutAFrame) {
    StageOverlays overlays = withCursorOverlays({80, 60}, true, false);
    overlays.frameHidden = true;
    overlays.border.hidden = true;
    overlays.rootBackground = RGBAColor::calibrated(0.2, 0.4, 0.6, 1.0);
    backend.setOverlays(overlays);
    ASSERT_TRUE(backend.beginFrame());
    backend.draw(kUniforms);
    backend.present();
    EXPECT_EQ(presenter->takeCalls(), wholeScreen(240, 180));
    const PixelBuffer screen = presenter->screen();
    const std::uint8_t background[4] = {153, 102, 51, 255};
    EXPECT_EQ(std::memcmp(screen.row(5) + 5 * 4, background, 4), 0);
    EXPECT_NE(std::memcmp(screen.row(90) + 159 * 4, background, 4), 0) << "the halo's ring is missing";

    // Without the overlay-only flag and without a frame nothing is drawn.
    CpuStageCanvasBackend plain(presenter, {.threads = 1});
    plain.configureDrawable(kView, kScale);
    ASSERT_TRUE(plain.beginFrame());
    plain.draw(kUniforms);
    plain.present();
    EXPECT_TRUE(presenter->takeCalls().empty());
}

}  // namespace
}  // namespace vistrel

namespace vistrel {
namespace {

// An exposed window has lost its pixels: the next draw must present them all
// even though nothing about the picture changed.
TEST_F(CpuCanvasBackendTest, AnInvalidatedSurfaceIsPresentedWholeAgain) {
    drawOnce(backend, frame, kUniforms);
    presenter->takeCalls();
    const int before = redrawRequests;
    backend.invalidate();
    EXPECT_EQ(redrawRequests, before + 1);
    drawOnce(backend, frame, kUniforms);
    EXPECT_EQ(presenter->takeCalls(), wholeScreen(240, 180));
    drawOnce(backend, frame, kUniforms);
    EXPECT_TRUE(presenter->takeCalls().empty());
}

}  // namespace
}  // namespace vistrel

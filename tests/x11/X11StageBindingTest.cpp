// The stage's GL drawer showing a live capture on a real X server (Xvfb +
// openbox) with Mesa: by binding the capture's pixmap as its texture where
// the driver allows it (GLX_EXT_texture_from_pixmap on llvmpipe), by
// uploading the frames' pixels where it cannot or must not. Checked through
// screenshots of the stage's window.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <xcb/xcb.h>

#include "GridWindow.hpp"
#include "RootShot.hpp"
#include "X11SessionFixture.hpp"
#include "client/GridPattern.hpp"
#include "geometry/DesktopCoords.hpp"
#include "platform/CaptureStream.hpp"
#include "platform/CaptureStreamObserver.hpp"
#include "stage/StageCanvasView.hpp"
#include "x11/PixelBox.hpp"
#include "x11/X11CaptureService.hpp"
#include "x11/X11CaptureSurface.hpp"
#include "x11/X11GlCanvasBackend.hpp"
#include "x11/X11StagePanel.hpp"
#include "x11/X11StagePanelFactory.hpp"
#include "x11/XConnection.hpp"
#include "x11/XReply.hpp"

namespace vistrel::testing {
namespace {

using x11::PixelBox;
using x11::PixmapBinding;
using x11::X11GlCanvasBackend;

// The captured grid window and the stage window showing it 1:1, side by side.
constexpr int kWidth = 320;
constexpr int kHeight = 240;
const PixelBox kGrid{200, 150, kWidth, kHeight};
const PixelBox kStage{900, 150, kWidth, kHeight};
// Where a repaint of the grid goes, in window pixels: 10 x 10 from (100, 50).
constexpr int kPatchX = 105;
constexpr int kPatchY = 55;
const Rgb kPatch{0x12, 0x34, 0x56};

Rgb rgbOf(std::uint32_t colour) {
    return {static_cast<int>(colour >> 16), static_cast<int>((colour >> 8) & 0xFF), static_cast<int>(colour & 0xFF)};
}

std::string text(const Rgb& c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// The whole source on the whole canvas, one texel per pixel, unfiltered:
// every pixel of the stage must equal the captured pixel under it.
StageUniforms oneToOne() {
    StageUniforms u;
    u.scaleAndFilter = {1.0f, 0.0f};
    return u;
}

// Hands the stream's frames to the canvas as the stage controller does, and
// remembers whether each came with pixels.
class CanvasFeeder final : public CaptureStreamObserver {
public:
    explicit CanvasFeeder(std::shared_ptr<StageCanvasView> view) : view_(std::move(view)) {}

    void streamDidOutputFrame(CaptureStream&, const CaptureFrame& frame) override {
        {
            std::lock_guard lock(mutex_);
            ++frames_;
            if (frame.buffer) ++framesWithPixels_;
            lastHadPixels_ = frame.buffer != nullptr;
        }
        view_->submitFrame(frame.buffer, frame.surface, oneToOne(), nullptr);
    }
    void streamDidStopWithError(CaptureStream&, const CaptureError&) override { failed_ = true; }

    int frames() const {
        std::lock_guard lock(mutex_);
        return frames_;
    }
    int framesWithPixels() const {
        std::lock_guard lock(mutex_);
        return framesWithPixels_;
    }
    bool lastHadPixels() const {
        std::lock_guard lock(mutex_);
        return lastHadPixels_;
    }
    bool failed() const { return failed_.load(); }

private:
    const std::shared_ptr<StageCanvasView> view_;
    mutable std::mutex mutex_;
    int frames_ = 0;
    int framesWithPixels_ = 0;
    bool lastHadPixels_ = false;
    std::atomic<bool> failed_{false};
};

class StageBindingTest : public X11SessionFixture<XTestSession::WindowManager::openbox> {
protected:
    void TearDown() override {
        if (stream_) stream_->stopCapture({});
        stream_.reset();
        samples_.waitUntilIdle();
        if (view_) view_->renderQueue().waitUntilIdle();
        view_.reset();
        backend_.reset();
        if (panel_) panel_->orderOut();
        panel_.reset();
    }

    // The stage window, shown, with a GL drawer of the given binding over it;
    // the environment may turn binding off too.
    void openStage(PixmapBinding binding, bool environmentTurnsBindingOff = false) {
        const Rect topLeft(kStage.x, kStage.y, kStage.width, kStage.height);
        panel_ = desktop().stagePanels().makePanel(StagePanelKind::stage,
                                                   DesktopCoords::globalRectFromBottomLeft(topLeft, 1080.0));
        auto& panel = static_cast<x11::X11StagePanel&>(*panel_);
        panel.setAlpha(1.0);
        panel.orderFrontRegardless();
        X11GlCanvasBackend::Options options;
        options.displayName = session().display();
        options.window = panel.window();
        options.visual = desktop().connection().screen().root_visual;
        options.windowRootOrigin = {static_cast<double>(kStage.x), static_cast<double>(kStage.y)};
        options.pixmapBinding = binding;
        if (environmentTurnsBindingOff) setenv("VISTREL_PIXMAP_BINDING", "off", 1);
        backend_ = X11GlCanvasBackend::create(options);
        unsetenv("VISTREL_PIXMAP_BINDING");
        ASSERT_TRUE(backend_->isReady()) << backend_->failure();
        view_ = StageCanvasView::make({kWidth, kHeight}, backend_, queue(), 1.0);
        view_->updateBorder(false);
    }

    // A stream of the grid window's client area at its own size, feeding the stage.
    bool startCapture() {
        std::optional<ShareableContent> content;
        desktop().capture().queryShareableContent(DesktopWindowsListed::yes, OffScreenWindowsListed::no,
                                                  [&](std::optional<ShareableContent> c) { content = std::move(c); });
        if (!content || content->displays.empty()) return false;
        CaptureContentFilter filter;
        filter.display = content->displays.front();
        CaptureStreamConfiguration config;
        config.sourceRect = Rect(kGrid.x, kGrid.y, kGrid.width, kGrid.height);
        config.pixelWidth = kGrid.width;
        config.pixelHeight = kGrid.height;
        feeder_ = std::make_unique<CanvasFeeder>(view_);
        stream_ = desktop().capture().createStream(filter, config, *feeder_);
        if (stream_->addScreenOutput(*feeder_, samples_)) return false;
        std::atomic<bool> started{false};
        std::atomic<bool> failed{false};
        stream_->startCapture([&](std::optional<CaptureError> error) {
            failed = error.has_value();
            started = true;
        });
        return eventually([&] { return started.load(); }) && !failed.load();
    }

    RootShot shotOfStage() { return RootShot(display().get(), display().root(), kStage.x, kStage.y, kWidth, kHeight); }

    // The first cell centre where the stage differs from the grid, if any.
    std::optional<std::string> gridMismatch(const RootShot& shot) {
        if (!shot.ok()) return "no screenshot";
        for (int y = grid::kCell / 2; y < kHeight; y += grid::kCell) {
            for (int x = grid::kCell / 2; x < kWidth; x += grid::kCell) {
                const Rgb wanted = rgbOf(grid::colourAt(x, y));
                if (!near(shot.at(x, y), wanted, 1)) {
                    return "at (" + std::to_string(x) + ", " + std::to_string(y) + ") saw " + text(shot.at(x, y)) +
                           ", wanted " + text(wanted);
                }
            }
        }
        return std::nullopt;
    }
    std::optional<std::string> eventuallyShowsTheGrid() {
        std::optional<std::string> mismatch = "nothing checked";
        eventually([&] {
            mismatch = gridMismatch(shotOfStage());
            return !mismatch;
        });
        return mismatch;
    }
    bool eventuallyShows(int x, int y, const Rgb& colour) {
        return eventually([&] { return near(shotOfStage().at(x, y), colour, 1); });
    }

    SerialQueue samples_{"com.ostrand.vistrel.capture"};
    std::unique_ptr<StagePanel> panel_;
    std::shared_ptr<X11GlCanvasBackend> backend_;
    std::shared_ptr<StageCanvasView> view_;
    std::unique_ptr<CanvasFeeder> feeder_;
    std::shared_ptr<CaptureStream> stream_;
};

// ---- A live capture through either path -------------------------------------------

struct DrawerCase {
    const char* name;
    PixmapBinding binding;
    bool environmentTurnsBindingOff;
    // The extension the drawer binds with here; empty: frames are uploaded.
    const char* extension;
};

std::ostream& operator<<(std::ostream& out, const DrawerCase& c) { return out << c.name; }

class LiveStageDrawer : public StageBindingTest, public ::testing::WithParamInterface<DrawerCase> {};

TEST_P(LiveStageDrawer, ShowsTheCapturedWindowAndItsRepaints) {
    const DrawerCase& c = GetParam();
    GridWindow grid(session(), {"--geometry", std::to_string(kWidth) + "x" + std::to_string(kHeight) + "+" +
                                                  std::to_string(kGrid.x) + "+" + std::to_string(kGrid.y),
                                "--override-redirect"});
    ASSERT_NE(grid.window(), 0u);
    openStage(c.binding, c.environmentTurnsBindingOff);
    ASSERT_EQ(backend_->pixmapBinding(), c.extension) << backend_->bindingFailure();
    ASSERT_TRUE(startCapture());

    const auto mismatch = eventuallyShowsTheGrid();
    EXPECT_FALSE(mismatch) << *mismatch;

    const int framesBefore = feeder_->frames();
    ASSERT_TRUE(grid.command("patch 100 50 123456"));
    EXPECT_TRUE(eventuallyShows(kPatchX, kPatchY, kPatch)) << text(shotOfStage().at(kPatchX, kPatchY));
    EXPECT_GT(feeder_->frames(), framesBefore);
    EXPECT_FALSE(gridMismatch(shotOfStage())) << "the rest of the window stays as it was";
    EXPECT_FALSE(feeder_->failed());

    if (*c.extension != '\0') {
        // The first frame came with pixels, before anyone had bound the
        // surface; the repaint came without: nothing was read back for it.
        EXPECT_FALSE(feeder_->lastHadPixels());
        EXPECT_LT(feeder_->framesWithPixels(), feeder_->frames());
    } else {
        EXPECT_EQ(feeder_->framesWithPixels(), feeder_->frames()) << "uploads need every frame's pixels";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, LiveStageDrawer,
    ::testing::Values(DrawerCase{"bound_pixmap", PixmapBinding::automatic, false, "GLX_EXT_texture_from_pixmap"},
                      DrawerCase{"uploaded_pixels", PixmapBinding::off, false, ""},
                      DrawerCase{"uploaded_pixels_as_the_environment_says", PixmapBinding::automatic, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Pixmaps that cannot be bound ---------------------------------------------------

struct RefusedCase {
    const char* name;
    std::uint8_t depth;
    bool pixmapExists;
};

std::ostream& operator<<(std::ostream& out, const RefusedCase& c) { return out << c.name; }

class RefusedSurface : public StageBindingTest, public ::testing::WithParamInterface<RefusedCase> {};

PixelBuffer flat(int width, int height, const Rgb& colour) {
    PixelBuffer image = PixelBuffer::make(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.row(y) + x * 4;
            p[0] = static_cast<std::uint8_t>(colour.b);
            p[1] = static_cast<std::uint8_t>(colour.g);
            p[2] = static_cast<std::uint8_t>(colour.r);
            p[3] = 255;
        }
    }
    return image;
}

// The surface is refused (no GLX configuration binds it, or the server
// reports an error, which must not end the process); the frame's pixels are
// drawn instead, the capture is told to send pixels again, and later frames
// of that surface are drawn from their pixels too.
TEST_P(RefusedSurface, IsDrawnFromTheFramesPixelsAndPixelsAreWantedAgain) {
    const RefusedCase& c = GetParam();
    openStage(PixmapBinding::automatic);
    ASSERT_FALSE(backend_->pixmapBinding().empty()) << backend_->bindingFailure();

    xcb_connection_t* xc = display().get();
    const xcb_pixmap_t pixmap = xcb_generate_id(xc);
    if (c.pixmapExists) {
        xcb_create_pixmap(xc, c.depth, pixmap, display().root(), kWidth, kHeight);
    }
    display().sync();
    x11::X11CaptureSurface::Description description;
    description.displayName = session().display();
    description.pixmap = pixmap;
    description.width = kWidth;
    description.height = kHeight;
    description.depth = c.depth;
    description.visual = desktop().connection().screen().root_visual;
    auto created = x11::X11CaptureSurface::create(description);
    ASSERT_TRUE(created) << created.error().message;
    const std::shared_ptr<x11::X11CaptureSurface> surface = std::move(created).value();
    surface->setPixelsWanted(false);

    const Rgb first{200, 60, 40};
    view_->submitFrame(std::make_shared<const PixelBuffer>(flat(kWidth, kHeight, first)), {surface, 1, 0},
                       oneToOne(), nullptr);
    EXPECT_TRUE(eventuallyShows(kWidth / 2, kHeight / 2, first)) << text(shotOfStage().at(kWidth / 2, kHeight / 2));
    EXPECT_TRUE(surface->pixelsWanted()) << "the capture must go on sending pixels";

    const Rgb second{30, 160, 90};
    view_->submitFrame(std::make_shared<const PixelBuffer>(flat(kWidth, kHeight, second)), {surface, 2, 0},
                       oneToOne(), nullptr);
    EXPECT_TRUE(eventuallyShows(kWidth / 2, kHeight / 2, second)) << text(shotOfStage().at(kWidth / 2, kHeight / 2));
    if (c.pixmapExists) xcb_free_pixmap(xc, pixmap);
    display().sync();
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedSurface,
                         ::testing::Values(RefusedCase{"depth_16_pixmap", 16, true},
                                           RefusedCase{"pixmap_the_server_does_not_know", 24, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vistrel::testing

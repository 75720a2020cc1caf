/*
 * Sends pictures through the presenter to a window on a real X server, then reads the root window
 * back and compares it byte by byte. The parameterised tests run once with shared memory and once
 * with plain requests, and the screen must come out the same. The presenter gets the display's
 * name and a window id, not the test's connection, so the window has to be on the server before
 * the presenter opens. One test drives it through the CPU stage drawer, while the others hand it
 * noise directly or look at how it opens and closes.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <memory>
#include <thread>

#include "TestDisplay.hpp"
#include "XTestSession.hpp"
#include "platform/cpu/CpuStageCanvasBackend.hpp"
#include "stage/StageReference.hpp"
#include "x11/X11ShmPresenter.hpp"
#include "x11/XReply.hpp"

namespace vistrel::testing {
namespace {

// The window's place on the root and its size in pixels. The screenshot reads this same rectangle,
// so a picture compared with it must be kWidth x kHeight.
constexpr int kLeft = 100;
constexpr int kTop = 60;
constexpr int kWidth = 320;
constexpr int kHeight = 200;

// Each suite has its own X server; the window stands where the stage panel
// would: override-redirect, above everything.
class X11ShmPresenterTest : public ::testing::TestWithParam<x11::X11ShmPresenter::Transfer> {
protected:
    static void SetUpTestSuite() {
        XTestSession::Options options;
        options.windowManager = XTestSession::WindowManager::none;
        session_ = new XTestSession(options);
    }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(session_->isRunning()) << session_->error();
        display_ = std::make_unique<TestDisplay>(session_->display());
        ASSERT_TRUE(display_->isConnected());
        xcb_connection_t* c = display_->get();
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        window_ = xcb_generate_id(c);
        // The values follow the order of their mask bits, lowest first: the back pixel, then
        // override-redirect.
        const std::uint32_t values[] = {screen->black_pixel, 1};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, display_->root(), kLeft, kTop, kWidth, kHeight, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c, window_);
        // The presenter does not share this connection, so creating and mapping must not still be
        // waiting in its queue when a test opens one.
        display_->sync();
    }
    void TearDown() override {
        // This also runs after a SetUp that stopped early, when there may be no display or no
        // window yet.
        if (display_ && window_ != XCB_NONE) {
            xcb_destroy_window(display_->get(), window_);
            display_->sync();
        }
    }

    // What a person would see there: the root window's pixels.
    PixelBuffer screenshot() {
        xcb_connection_t* c = display_->get();
        auto image = x11::fetchReply(c, xcb_get_image_reply,
                                     xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, display_->root(), kLeft, kTop,
                                                   kWidth, kHeight, ~0u));
        PixelBuffer shot = PixelBuffer::make(kWidth, kHeight);
        // A failed request or a reply shorter than 320 x 200 x 4 = 256000 bytes gives an empty
        // buffer. That matches no expected picture, so the caller just tries again.
        if (!image || xcb_get_image_data_length(image.get()) < kWidth * kHeight * 4) return {};
        std::memcpy(shot.bgra.data(), xcb_get_image_data(image.get()), shot.bgra.size());
        for (std::size_t i = 3; i < shot.bgra.size(); i += 4) shot.bgra[i] = 255;  // depth 24 has no alpha
        return shot;
    }

    // The root shows `expected` within a few seconds.
    ::testing::AssertionResult appearsOnScreen(const PixelBuffer& expected) {
        PixelBuffer shot;
        // Presenting and the screenshot go through different clients, so the first shot may come
        // too early. The pauses add up to 100 x 20 ms = 2 s.
        for (int attempt = 0; attempt < 100; ++attempt) {
            shot = screenshot();
            if (shot.bgra == expected.bgra) return ::testing::AssertionSuccess();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        int differing = 0;
        // Only the length both buffers share is compared, so a count of 0 means the last
        // screenshot had another size, not that the pictures agree.
        for (std::size_t i = 0; i < expected.bgra.size() && i < shot.bgra.size(); ++i) differing += shot.bgra[i] != expected.bgra[i];
        return ::testing::AssertionFailure() << differing << " bytes differ from the presented picture";
    }

    inline static XTestSession* session_ = nullptr;
    std::unique_ptr<TestDisplay> display_;
    xcb_window_t window_ = XCB_NONE;
};

// The same seed gives the same picture, which makes failures repeatable. Unsigned arithmetic
// wraps, and the top byte is taken because the low bits of such a generator repeat after few
// steps.
PixelBuffer noise(int w, int h, std::uint32_t seed) {
    PixelBuffer b = PixelBuffer::make(w, h);
    for (std::size_t i = 0; i < b.bgra.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        // Alpha is 255 as in the screenshot; any other value would make every comparison fail.
        b.bgra[i] = (i % 4 == 3) ? 255 : static_cast<std::uint8_t>(seed >> 24);
    }
    return b;
}

TEST_P(X11ShmPresenterTest, ACpuDrawnStageFrameAppearsOnScreenAndAHaloMoveUpdatesIt) {
    auto presenter = x11::X11ShmPresenter::open(session_->display(), window_, {.transfer = GetParam()});
    ASSERT_TRUE(presenter);
    // A silent fall back to plain requests would show the same picture, so the path in use is
    // checked by itself.
    EXPECT_EQ(presenter->usesSharedMemory(), GetParam() == x11::X11ShmPresenter::Transfer::sharedMemory);

    // A magnified, filtered frame of the stage with the halo shown.
    auto shared = std::shared_ptr<x11::X11ShmPresenter>(std::move(presenter));
    CpuStageCanvasBackend backend(shared, {.threads = 2});
    backend.configureDrawable({kWidth, kHeight}, 1.0);
    StageOverlays overlays;
    overlays.border.path = Rect(1.5, 1.5, kWidth - 3, kHeight - 3);
    overlays.halo.hidden = false;
    overlays.halo.circleBounds = Rect(40, 40, 52, 52);
    backend.setOverlays(overlays);
    auto frame = std::make_shared<PixelBuffer>(noise(97, 61, 7));
    StageUniforms u;
    u.uvRect = {0.2f, 0.2f, 0.5f, 0.5f};
    u.dstRect = {0.0f, 0.1f, 1.0f, 0.8f};
    u.texSize = {97, 61};
    u.scaleAndFilter = {3.0f, 3.0f};
    // `frame` is captured by reference, so a later assignment to it changes what the next call
    // draws. A failed ASSERT in here leaves only the lambda; the test itself goes on.
    auto drawOnce = [&] {
        ASSERT_TRUE(backend.createTexture(frame));
        ASSERT_TRUE(backend.beginFrame());
        backend.draw(u);
        backend.present();
    };
    drawOnce();
    EXPECT_TRUE(appearsOnScreen(backend.picture()));

    overlays.halo.circleBounds = Rect(200, 100, 52, 52);
    backend.setOverlays(overlays);
    drawOnce();
    ASSERT_FALSE(backend.lastDrawnAreas().empty());
    // The old circle spans 40 to 92 and the new one 100 to 152, so even a single band over both
    // needs about 112 of the 200 rows.
    EXPECT_LT(backend.lastDrawnAreas().front().rows.count(), kHeight) << "a halo move redraws only its rows";
    EXPECT_TRUE(appearsOnScreen(backend.picture()));

    // The stream's next frame, changed in a small box: only what reads it is
    // drawn and put, and the window shows the whole new picture.
    frame->sequence = 1;
    // Sequence 1 is drawn first, so that the changed box of sequence 2 has a drawn picture to
    // refer to.
    drawOnce();
    // A copy, because the frame already handed to the drawer must keep its old pixels.
    auto next = std::make_shared<PixelBuffer>(*frame);
    for (int y = 30; y < 34; ++y)
        for (int x = 40; x < 45; ++x) next->row(y)[x * 4 + 1] = static_cast<std::uint8_t>(~next->row(y)[x * 4 + 1]);
    // The box has to cover each pixel changed above: x 40 to 44 and y 30 to 33 make 5 x 4 from
    // (40, 30). Inverting the green byte makes sure that each of them really differs.
    next->sequence = 2;
    next->changedBox = {40, 30, 5, 4};
    frame = next;
    drawOnce();
    ASSERT_EQ(backend.lastDrawnAreas().size(), 1u);
    const CpuArea drawn = backend.lastDrawnAreas().front();
    // The limit is 320 x 200 / 8 = 8000 pixels, so a full-width band of 25 rows would already
    // fail.
    EXPECT_LT(drawn.rows.count() * drawn.columns.count(), kWidth * kHeight / 8);
    EXPECT_TRUE(appearsOnScreen(backend.picture()));
}

TEST_P(X11ShmPresenterTest, PresentingAnAreaChangesOnlyThatArea) {
    auto presenter = x11::X11ShmPresenter::open(session_->display(), window_, {.transfer = GetParam()});
    ASSERT_TRUE(presenter);
    PixelBuffer first = noise(kWidth, kHeight, 1);
    presenter->present(CpuSurface::of(first), CpuArea{{0, kHeight}});
    // The first picture must be on screen before the next step, since the expected result is built
    // on top of it.
    ASSERT_TRUE(appearsOnScreen(first));

    PixelBuffer second = noise(kWidth, kHeight, 2);
    // Rows 50 to 89, as the end is exclusive; with no columns given the full width is put. The
    // surface holds a whole new picture, so a row put outside the area would show.
    presenter->present(CpuSurface::of(second), CpuArea{{50, 90}});
    PixelBuffer expected = first;
    for (int y = 50; y < 90; ++y) std::memcpy(expected.row(y), second.row(y), kWidth * 4);
    EXPECT_TRUE(appearsOnScreen(expected));

    // A box that leaves the rows' other columns alone.
    PixelBuffer third = noise(kWidth, kHeight, 3);
    // Rows 10 to 29 and columns 17 to 60. In each row that is 44 pixels, or 176 bytes, from byte
    // 68 on. `expected` keeps the earlier band too, so this also checks that the band stays.
    presenter->present(CpuSurface::of(third), CpuArea{{10, 30}, {17, 61}});
    for (int y = 10; y < 30; ++y) std::memcpy(expected.row(y) + 17 * 4, third.row(y) + 17 * 4, (61 - 17) * 4);
    EXPECT_TRUE(appearsOnScreen(expected));
}

// Mappings of this process whose name contains `name`.
int mappingsNamed(const std::string& name) {
    // The kernel lists one mapping per line here. If the file cannot be read, the count is 0.
    std::ifstream maps("/proc/self/maps");
    int count = 0;
    for (std::string line; std::getline(maps, line);) count += line.find(name) != std::string::npos;
    return count;
}

// A server speaking MIT-SHM 1.2 gets the picture's memory as a memory file
// (mapped and unmapped like any other memory, nothing left behind in the
// System V tables), and the mapping goes with the presenter.
TEST_P(X11ShmPresenterTest, SharedPictureMemoryIsAMemoryFileThatGoesWithThePresenter) {
    if (GetParam() != x11::X11ShmPresenter::Transfer::sharedMemory) GTEST_SKIP() << "shared memory only";
    const std::string name = "memfd:vistrel-shm";
    // Only the difference from this count matters, so mappings the process already had do not
    // disturb the test.
    const int before = mappingsNamed(name);
    {
        auto presenter = x11::X11ShmPresenter::open(session_->display(), window_, {.transfer = GetParam()});
        ASSERT_TRUE(presenter);
        PixelBuffer picture = noise(kWidth, kHeight, 3);
        presenter->present(CpuSurface::of(picture), CpuArea{{0, kHeight}});
        ASSERT_TRUE(appearsOnScreen(picture));
        // Counted while the presenter is alive and after its picture has arrived, so the memory
        // was really in use.
        EXPECT_EQ(mappingsNamed(name), before + 1);
    }
    // The presenter was destroyed at the end of the block, and its mapping must be gone by now,
    // without any waiting.
    EXPECT_EQ(mappingsNamed(name), before);
}

// Uses a session of its own, as it stands outside the fixture. The server is known to run, so the
// refusal comes from the window id and not from a failed connection.
TEST(X11ShmPresenter, AWindowThatDoesNotExistGivesNoPresenter) {
    XTestSession::Options options;
    options.windowManager = XTestSession::WindowManager::none;
    XTestSession session(options);
    ASSERT_TRUE(session.isRunning()) << session.error();
    EXPECT_FALSE(x11::X11ShmPresenter::open(session.display(), 0x3ffffff));
}

INSTANTIATE_TEST_SUITE_P(Transfers, X11ShmPresenterTest,
                         ::testing::Values(x11::X11ShmPresenter::Transfer::sharedMemory,
                                           x11::X11ShmPresenter::Transfer::plainRequests),
                         [](const auto& info) {
                             // These become part of the test names, where GoogleTest takes only
                             // letters, digits and underscores.
                             return info.param == x11::X11ShmPresenter::Transfer::sharedMemory ? "sharedMemory"
                                                                                               : "plainRequests";
                         });

}  // namespace
}  // namespace vistrel::testing

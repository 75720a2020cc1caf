// The stage drawn by the CPU executor and presented with MIT-SHM, on a real X
// server (Xvfb + openbox): a whole stage run by the demo tool with the CPU
// drawer forced, checked on root screenshots and on its present statistics;
// and a stage canvas made by the panel factory, for the caption's text, the
// idle rule and the redraw after Expose.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.hpp"
#include "GridWindow.hpp"
#include "RootShot.hpp"
#include "TemporaryDirectory.hpp"
#include "TestDisplay.hpp"
#include "ThreadMainQueue.hpp"
#include "XTestSession.hpp"
#include "geometry/DesktopCoords.hpp"
#include "platform/cpu/CpuStageCanvasBackend.hpp"
#include "stage/StageCanvasView.hpp"
#include "stage/StageTransform.hpp"
#include "x11/X11Capabilities.hpp"
#include "x11/X11DrawnCursor.hpp"
#include "x11/X11Screens.hpp"
#include "x11/X11StageBackendSelection.hpp"
#include "x11/X11StagePanel.hpp"
#include "x11/X11StagePanelFactory.hpp"
#include "x11/X11WindowStack.hpp"
#include "x11/XConnection.hpp"
#include "x11/XReply.hpp"

namespace vistrel::testing {
namespace {

// ---- A whole stage, drawn on the CPU ------------------------------------------

// The latched window: one flat colour, so every stage pixel that shows it has
// that colour whatever part of it the stage shows.
constexpr Rgb kFill{0xCC, 0x33, 0x66};
constexpr Rgb kPatch{0x00, 0xFF, 0x00};
constexpr int kWindowWidth = 480;
constexpr int kWindowHeight = 300;

// The present statistics file: one "<present ns> <change ns>" line per present.
struct PresentLine {
    std::int64_t presentNs = 0;
    std::int64_t changeNs = 0;
};
std::vector<PresentLine> readPresents(const std::string& path) {
    std::vector<PresentLine> lines;
    std::ifstream in(path);
    PresentLine line;
    while (in >> line.presentNs >> line.changeNs) lines.push_back(line);
    return lines;
}

class CpuStageDemoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { session_ = new XTestSession(XTestSession::Options{}); }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }

    // The stage demo over the window with the CPU drawer forced; the lines it
    // said up to "stage live" (or its failure) are in `said`.
    std::optional<ChildProcess> startDemo(std::uint32_t window, std::string& said) {
        std::vector<std::string> environment = session_->environment();
        environment.push_back("VISTREL_STAGE_BACKEND=cpu");
        environment.push_back("VISTREL_STAGE_STATS=" + statsPath());
        auto demo = ChildProcess::start({VISTREL_STAGE_DEMO, "--window-id", std::to_string(window), "--zoom", "2",
                                         "--seconds", "60"},
                                        environment, ChildProcess::Output::pipe);
        if (!demo) return demo;
        while (auto line = demo->readLine(30.0)) {
            said += *line + "\n";
            if (line->find("stage live") != std::string::npos || line->find("lacks") != std::string::npos ||
                line->find("did not come up") != std::string::npos) {
                break;
            }
        }
        return demo;
    }

    std::string statsPath() const { return (directory_.path() / "presents").string(); }

    inline static XTestSession* session_ = nullptr;
    TemporaryDirectory directory_;
    ThreadMainQueue queue_;
};

TEST_F(CpuStageDemoTest, ForcedCpuStageShowsTheMagnifiedWindowAndPresentsOnlyOnChange) {
    ASSERT_TRUE(session_->isRunning()) << session_->error();
    TestDisplay display(session_->display());
    GridWindow source(*session_, {"--geometry", "480x300+700+400", "--fill", "CC3366"});
    ASSERT_NE(source.window(), 0u);
    display.warpPointer(700 + kWindowWidth / 2, 400 + kWindowHeight / 2);
    const RootShot before(display.get(), display.root(), 0, 0, 1920, 1080);
    ASSERT_TRUE(before.ok());
    const int fillBefore = before.count(kFill, 2);

    std::string said;
    auto demo = startDemo(source.window(), said);
    ASSERT_TRUE(demo);
    if (said.find("lacks") != std::string::npos) GTEST_SKIP() << "this build has no whole stage: " << said;
    ASSERT_NE(said.find("stage live"), std::string::npos) << said;
    EXPECT_NE(said.find("VISTREL_STAGE_BACKEND=cpu"), std::string::npos) << "the drawer's choice is logged:\n"
                                                                        << said;

    // Magnified at least 2x, the window's colour covers most of the screen
    // (the stage's chrome and corner pill take some), where the window
    // itself covered a fourteenth of it.
    int fillNow = 0;
    queue_.runUntil(
        [&] {
            fillNow = RootShot(display.get(), display.root(), 0, 0, 1920, 1080).count(kFill, 2);
            return fillNow > 1920 * 1080 * 3 / 4;
        },
        10.0);
    EXPECT_GT(fillNow, 1920 * 1080 * 3 / 4) << "before the stage " << fillBefore << " pixels had the colour";

    // Idle: the window does not change, so the stage presents nothing.
    queue_.runUntil([] { return false; }, 0.5);
    const auto settled = readPresents(statsPath()).size();
    EXPECT_GE(settled, 1u) << "the first frame is presented and recorded";
    queue_.runUntil([] { return false; }, 1.0);
    EXPECT_EQ(readPresents(statsPath()).size(), settled) << "an idle stage presented";

    // A 10 x 10 patch in the middle of the window shows magnified: about
    // (10 x scale)^2 pixels of its colour, and new presents that carry the
    // time the capture saw the change.
    const double scale = [&] {
        const auto at = said.find("at scale ");
        return at == std::string::npos ? 0.0 : std::strtod(said.c_str() + at + 9, nullptr);
    }();
    ASSERT_GE(scale, 2.0) << said;
    ASSERT_TRUE(source.command("patch 235 145 00FF00"));
    const double wanted = (10 * scale) * (10 * scale);
    int patchPixels = 0;
    queue_.runUntil(
        [&] {
            patchPixels = RootShot(display.get(), display.root(), 0, 0, 1920, 1080).count(kPatch, 8);
            return std::abs(patchPixels - wanted) < wanted * 0.25;
        },
        10.0);
    EXPECT_NEAR(patchPixels, wanted, wanted * 0.25) << "scale " << scale;
    const auto presents = readPresents(statsPath());
    ASSERT_GT(presents.size(), settled);
    const PresentLine& last = presents.back();
    EXPECT_GT(last.changeNs, 0) << "the frame carries its capture time";
    EXPECT_GT(last.presentNs, last.changeNs);
    EXPECT_LT(last.presentNs - last.changeNs, 2'000'000'000) << "presented long after the change";

    ::kill(demo->pid(), SIGTERM);
    EXPECT_TRUE(demo->waitForExit(10.0));
}

// ---- A CPU stage canvas made by the panel factory ----------------------------------

constexpr int kPanelX = 100;
constexpr int kPanelY = 60;
constexpr int kPanelWidth = 480;
constexpr int kPanelHeight = 240;
const Rect kPanelGlobal{kPanelX, kPanelY, kPanelWidth, kPanelHeight};
constexpr int kSourceSize = 64;

SharedPixelBuffer greySource() {
    PixelBuffer image = PixelBuffer::make(kSourceSize, kSourceSize);
    for (std::size_t i = 0; i < image.bgra.size(); i += 4) {
        image.bgra[i] = image.bgra[i + 1] = image.bgra[i + 2] = 96;
        image.bgra[i + 3] = 255;
    }
    return std::make_shared<const PixelBuffer>(std::move(image));
}

StageUniforms uniformsForWholeSource() {
    StageTransformSnapshot snapshot;
    snapshot.active = true;
    snapshot.captureRect = {500, 300, kSourceSize, kSourceSize};
    snapshot.visibleSourceRect = snapshot.captureRect;
    snapshot.screenGlobalRect = kPanelGlobal;
    const auto placed = StageTransform::computeDstAndScale(snapshot.visibleSourceRect, kPanelGlobal);
    snapshot.destinationRect = placed.dst;
    snapshot.effectiveScale = placed.scale;
    StageUniforms u = StageTransform::buildUniforms(snapshot, VisionFilterMode::normal);
    u.texSize = {static_cast<float>(kSourceSize), static_cast<float>(kSourceSize)};
    return u;
}

class CpuStageCanvasTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The drawer is chosen once per process; ctest runs each test alone.
        setenv("VISTREL_STAGE_BACKEND", "cpu", 1);
        session_ = new XTestSession(XTestSession::Options{});
    }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(session_->isRunning()) << session_->error();
        if (x11::X11StageBackendSelection::choice().kind != StageBackendChoice::Kind::cpu) {
            GTEST_SKIP() << "this process already chose the OpenGL drawer; run the test on its own";
        }
        display_ = std::make_unique<TestDisplay>(session_->display());
        connection_ = x11::XConnection::open(session_->display());
        ASSERT_TRUE(connection_);
        capabilities_ = x11::X11Capabilities::probe(*connection_);
        screens_ = std::make_unique<x11::X11Screens>(*connection_, capabilities_);
        factory_ = std::make_unique<x11::X11StagePanelFactory>(
            *connection_, *screens_, x11::X11StagePanelFactory::Options{session_->display()});
        factory_->setDrawnCursor(&cursor_);

        panel_ = factory_->makePanel(StagePanelKind::stage, DesktopCoords::globalRectFromBottomLeft(kPanelGlobal, 1080.0));
        panel_->setAlpha(0.0);
        backend_ = std::dynamic_pointer_cast<CpuStageCanvasBackend>(panel_->makeCanvasBackend());
        ASSERT_TRUE(backend_) << "the stage panel did not make a CPU canvas";
        view_ = StageCanvasView::make({kPanelWidth, kPanelHeight}, backend_, queue_, 1.0);
        view_->updateBorder(false);
        panel_->orderFrontRegardless();
        StagePanel* panel = panel_.get();
        view_->submitPixelBuffer(greySource(), uniformsForWholeSource(), [panel] { panel->setAlpha(1.0); });
    }

    void TearDown() override {
        if (view_) view_->renderQueue().waitUntilIdle();
        view_.reset();
        backend_.reset();
        if (panel_) panel_->orderOut();
        panel_.reset();
        factory_.reset();
    }

    RootShot shotOfPanel() { return RootShot(display_->get(), display_->root(), kPanelX, kPanelY, kPanelWidth, kPanelHeight); }

    // Pixels of the caption's text colour inside the banner's text frame, in
    // the window's pixels (y down).
    int textPixels() {
        const auto& caption = view_->overlays().caption;
        const RootShot shot = shotOfPanel();
        if (!shot.ok()) return -1;
        const Rect& b = caption.bannerFrame;
        const Rect& t = caption.textFrame;
        const int left = static_cast<int>(b.minX() + t.minX());
        const int right = static_cast<int>(b.minX() + t.maxX());
        const int top = static_cast<int>(kPanelHeight - (b.minY() + t.maxY()));
        const int bottom = static_cast<int>(kPanelHeight - (b.minY() + t.minY()));
        const Rgb text{static_cast<int>(caption.textColor.red * 255), static_cast<int>(caption.textColor.green * 255),
                       static_cast<int>(caption.textColor.blue * 255)};
        int n = 0;
        for (int y = std::max(top, 0); y < std::min(bottom, kPanelHeight); ++y) {
            for (int x = std::max(left, 0); x < std::min(right, kPanelWidth); ++x) n += near(shot.at(x, y), text, 40);
        }
        return n;
    }

    bool eventually(const std::function<bool()>& condition, double seconds = 5.0) {
        return queue_.runUntil(condition, seconds);
    }

    inline static XTestSession* session_ = nullptr;
    ThreadMainQueue queue_;
    std::unique_ptr<TestDisplay> display_;
    std::unique_ptr<x11::XConnection> connection_;
    x11::X11Capabilities capabilities_;
    std::unique_ptr<x11::X11Screens> screens_;
    X11DrawnCursor cursor_;
    std::unique_ptr<x11::X11StagePanelFactory> factory_;
    std::unique_ptr<StagePanel> panel_;
    std::shared_ptr<CpuStageCanvasBackend> backend_;
    std::shared_ptr<StageCanvasView> view_;
};

TEST_F(CpuStageCanvasTest, CaptionTextIsDrawnInsideItsFrame) {
    const Rgb grey{96, 96, 96};
    ASSERT_TRUE(eventually([&] { return near(shotOfPanel().at(kPanelWidth / 2, kPanelHeight / 2), grey, 2); }));
    EXPECT_EQ(textPixels(), 0) << "no caption yet";
    view_->setCaptionBanner(std::string("Magnified caption WWW"));
    int drawn = 0;
    eventually([&] { return (drawn = textPixels()) > 40; });
    EXPECT_GT(drawn, 40) << "the banner shows no text";
    view_->hideCaptionBanner();
    EXPECT_TRUE(eventually([&] { return textPixels() == 0; })) << "the text stayed after the banner went";
}

TEST_F(CpuStageCanvasTest, IdleCanvasPresentsNothingAndExposeRedrawsIt) {
    const Rgb grey{96, 96, 96};
    ASSERT_TRUE(eventually([&] { return near(shotOfPanel().at(kPanelWidth / 2, kPanelHeight / 2), grey, 2); }));
    // The map's own Expose may reach a busy machine's canvas after its first
    // picture, and is drawn then: idle starts once the presents have paused.
    auto settled = backend_->presentCount();
    for (int quiet = 0, round = 0; quiet < 3 && round < 50; ++round) {
        queue_.runUntil([] { return false; }, 0.1);
        view_->renderQueue().waitUntilIdle();
        const auto now = backend_->presentCount();
        quiet = now == settled ? quiet + 1 : 0;
        settled = now;
    }
    queue_.runUntil([] { return false; }, 0.5);
    EXPECT_EQ(backend_->presentCount(), settled) << "an idle canvas presented";
    view_->updateUniforms(uniformsForWholeSource(), RenderTrigger::renderIfFrameHeld);
    view_->renderQueue().waitUntilIdle();
    EXPECT_EQ(backend_->presentCount(), settled) << "a draw of the same picture presented";

    // A window over the panel and gone again: without a compositor the
    // panel's pixels went with it, and the server's Expose brings them back.
    xcb_connection_t* c = display_->get();
    const xcb_window_t cover = xcb_generate_id(c);
    const std::uint32_t values[] = {0x00FFFF, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, cover, display_->root(), kPanelX, kPanelY, kPanelWidth, kPanelHeight,
                      0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, cover);
    display_->sync();
    xcb_destroy_window(c, cover);
    display_->sync();
    // The panel is re-raised over the cover or uncovered when it goes;
    // either way the server exposes it and the canvas presents again.
    EXPECT_TRUE(eventually([&] { return backend_->presentCount() > settled; }))
        << "the exposed panel was not drawn again";
    EXPECT_TRUE(eventually([&] { return near(shotOfPanel().at(kPanelWidth / 2, kPanelHeight / 2), grey, 2); }));
}

TEST_F(CpuStageCanvasTest, NewFramesAsFastAsTheyComeArePresentedAboutSixtyTimesASecond) {
    const Rgb grey{96, 96, 96};
    ASSERT_TRUE(eventually([&] { return near(shotOfPanel().at(kPanelWidth / 2, kPanelHeight / 2), grey, 2); }));
    view_->renderQueue().waitUntilIdle();
    // A new frame as soon as the previous one is drawn, for one second: the
    // server never throttles a put, so only the drawer's pacing holds it.
    const auto before = backend_->presentCount();
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(1)) {
        view_->submitPixelBuffer(greySource(), uniformsForWholeSource(), nullptr);
        queue_.runUntil([] { return false; }, 0.002);
    }
    const auto presents = backend_->presentCount() - before;
    EXPECT_LE(presents, 62u);
    EXPECT_GE(presents, 30u) << "a small CPU canvas keeps up with far more than this";
}

}  // namespace
}  // namespace vistrel::testing

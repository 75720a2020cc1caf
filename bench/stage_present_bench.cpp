// What one presented stage frame costs on X11 with Mesa, against the floors
// of this machine measured in the same run (on a throwaway Xvfb):
//   - a 1920x1080 memcpy;
//   - a 1-tap bilinear magnify drawn into a 1080p window and swapped;
//   - the stage program drawn alone offscreen, and a bare swap;
//   - the stage canvas's backend for one 1080p frame at 4x with the unsharp
//     mask, the border, halo, caption and drawn cursor: upload, draw,
//     overlays and swap (pacing off);
//   - the same drawer fed as the capture feeds it, from a 1080p pixmap that
//     changes every frame (whole, or a 64 x 64 box of it): the pixmap bound
//     as the texture, against the changed box read back through MIT-SHM and
//     the frame uploaded, in the context that binds (GLX here) and in the
//     EGL one the drawer uses where nothing binds; until the texture holds
//     the change (glFinish), and the whole frame to the swap.
// After the run it prints the backend's cost as a ratio of the 1-tap floor,
// and the bound frame's cost against the read-back one.
#include <benchmark/benchmark.h>

#include <GLES3/gl3.h>
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "XTestSession.hpp"
#include "geometry/DesktopCoords.hpp"
#include "platform/gl/EglWindowContext.hpp"
#include "platform/gl/GlStagePipeline.hpp"
#include "platform/gl/GlStageRenderer.hpp"
#include "stage/StageOverlayGeometry.hpp"
#include "stage/StageTransform.hpp"
#include "x11/X11Capabilities.hpp"
#include "x11/X11CaptureSurface.hpp"
#include "x11/X11ShmReadback.hpp"
#include "x11/X11DrawnCursor.hpp"
#include "x11/X11GlCanvasBackend.hpp"
#include "x11/X11Screens.hpp"
#include "x11/X11StagePanel.hpp"
#include "x11/X11StagePanelFactory.hpp"
#include "x11/XConnection.hpp"
#include "x11/XOwnedId.hpp"
#include "x11/XReply.hpp"

namespace vistrel {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Mean milliseconds per iteration of each benchmark, for the closing ratio.
std::map<std::string, double>& means() {
    static std::map<std::string, double> m;
    return m;
}

struct Timer {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    double elapsedMs() const {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
};

void record(benchmark::State& state, const char* name, const Timer& timer) {
    if (state.iterations() > 0) means()[name] = timer.elapsedMs() / static_cast<double>(state.iterations());
}

PixelBuffer busyFrame(int seed) {
    PixelBuffer b = PixelBuffer::make(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        std::uint8_t* row = b.row(y);
        for (int x = 0; x < kWidth; ++x) {
            const bool stripe = ((x / 3) + (y / 5) + seed) % 7 == 0;
            row[x * 4 + 0] = static_cast<std::uint8_t>(stripe ? 20 : (x * 255) / kWidth);
            row[x * 4 + 1] = static_cast<std::uint8_t>(stripe ? 20 : (y * 255) / kHeight);
            row[x * 4 + 2] = static_cast<std::uint8_t>(stripe ? 230 : ((x + y + seed) * 7) & 0xFF);
            row[x * 4 + 3] = 255;
        }
    }
    return b;
}

// The stage's parameters for a whole-screen capture magnified 4x about its centre.
StageUniforms uniformsAt4x() {
    StageTransformSnapshot snapshot;
    snapshot.active = true;
    snapshot.captureRect = {0, 0, kWidth, kHeight};
    snapshot.screenGlobalRect = snapshot.captureRect;
    const double w = kWidth / 4.0;
    const double h = kHeight / 4.0;
    snapshot.visibleSourceRect = {(kWidth - w) / 2, (kHeight - h) / 2, w, h};
    const auto fit = StageTransform::computeDstAndScale(snapshot.visibleSourceRect, snapshot.screenGlobalRect);
    snapshot.destinationRect = fit.dst;
    snapshot.effectiveScale = fit.scale;
    StageUniforms u = StageTransform::buildUniforms(snapshot, VisionFilterMode::normal);
    u.texSize = {static_cast<float>(kWidth), static_cast<float>(kHeight)};
    return u;
}

// The X session and one full-screen window of Vistrel's kind for the GL runs.
struct Desktop {
    testing::XTestSession session{[] {
        testing::XTestSession::Options options;
        options.windowManager = testing::XTestSession::WindowManager::none;
        return options;
    }()};
    std::unique_ptr<x11::XConnection> connection;
    x11::X11Capabilities capabilities;
    std::unique_ptr<x11::X11Screens> screens;
    std::unique_ptr<x11::X11StagePanelFactory> factory;
    std::string failure;

    Desktop() {
        if (!session.isRunning()) {
            failure = "no X session: " + session.error();
            return;
        }
        connection = x11::XConnection::open(session.display());
        if (!connection) {
            failure = "no connection to " + session.display();
            return;
        }
        capabilities = x11::X11Capabilities::probe(*connection);
        screens = std::make_unique<x11::X11Screens>(*connection, capabilities);
        x11::X11StagePanelFactory::Options options;
        options.displayName = session.display();
        options.pacing = x11::PresentPacing::none;
        factory = std::make_unique<x11::X11StagePanelFactory>(*connection, *screens, options);
    }
    std::unique_ptr<StagePanel> fullScreenStage() {
        auto panel = factory->makePanel(StagePanelKind::stage, Rect{0, 0, kWidth, kHeight});
        panel->orderFrontRegardless();
        return panel;
    }
};

Desktop& desktop() {
    static Desktop d;
    return d;
}

// The border, halo, rail and caption all shown, as on a busy stage.
StageOverlays everyOverlay() {
    StageOverlays overlays;
    overlays.border.path = StageOverlayGeometry::borderPath({kWidth, kHeight});
    overlays.halo.hidden = false;
    overlays.halo.circleBounds = StageOverlayGeometry::haloBounds({900, 580});
    overlays.rail.hidden = false;
    overlays.rail.frame = StageOverlayGeometry::railFrame({900, 580}, kWidth);
    const std::string text = "Read-only zoom. Enable Vistrel in Privacy & Security > Accessibility for click-through.";
    const auto banner = StageOverlayGeometry::captionBanner(kWidth, text);
    overlays.caption.hidden = false;
    overlays.caption.bannerFrame = banner.bannerFrame;
    overlays.caption.textFrame = banner.textFrame;
    overlays.caption.text = text;
    return overlays;
}

void BM_Memcpy1080p(benchmark::State& state) {
    std::vector<std::uint8_t> from(static_cast<std::size_t>(kWidth) * kHeight * 4, 7);
    std::vector<std::uint8_t> to(from.size());
    Timer timer;
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    record(state, "memcpy", timer);
}
BENCHMARK(BM_Memcpy1080p)->Unit(benchmark::kMillisecond);

// A window and its context, without the canvas: the floors.
struct RawWindow {
    std::unique_ptr<StagePanel> panel;
    std::unique_ptr<x11::XConnection> connection;  // EGL's own
    xcb_window_t window = XCB_WINDOW_NONE;
    EglWindowContext context;

    bool open(std::string& failure) {
        Desktop& d = desktop();
        if (!d.failure.empty()) {
            failure = d.failure;
            return false;
        }
        panel = d.fullScreenStage();
        window = static_cast<x11::X11StagePanel&>(*panel).window();
        connection = x11::XConnection::open(d.session.display());
        EglWindowContext::Target target;
        target.platform = EGL_PLATFORM_XCB_EXT;
        target.nativeDisplay = connection->get();
        target.nativeWindow = &window;
        target.nativeVisualId = connection->screen().root_visual;
        auto created = EglWindowContext::create(target);
        if (!created) {
            failure = created.error().message;
            return false;
        }
        context = std::move(created).value();
        return true;
    }
};

// One bilinear tap of a 4x magnified crop: the least any magnifier draws.
constexpr const char* kOneTapFragment = R"GLSL(#version 300 es
precision highp float;
layout(std140) uniform StageUniformBlock {
    vec4 uvRect;
    vec4 dstRect;
    vec2 texSize;
    vec2 scaleAndFilter;
};
uniform highp sampler2D stageTexture;
in vec2 screenUV;
out vec4 fragColor;
void main() {
    fragColor = vec4(texture(stageTexture, uvRect.xy + screenUV * uvRect.zw).rgb, 1.0);
}
)GLSL";

void BM_OneTapMagnifyAndSwap(benchmark::State& state) {
    RawWindow raw;
    std::string failure;
    if (!raw.open(failure)) {
        state.SkipWithError(failure.c_str());
        return;
    }
    GlProgramSource source = GlProgramSource::stageProgram();
    source.fragment = kOneTapFragment;
    auto pipeline = GlStagePipeline::build(source);
    if (!pipeline) {
        state.SkipWithError(pipeline.error().message.c_str());
        return;
    }
    pipeline.value().setSourceImage(busyFrame(0));
    const StageUniforms u = uniformsAt4x();
    glViewport(0, 0, kWidth, kHeight);
    Timer timer;
    for (auto _ : state) {
        pipeline.value().draw(u);
        raw.context.swapBuffers();
    }
    record(state, "one tap + swap", timer);
}
BENCHMARK(BM_OneTapMagnifyAndSwap)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SwapOnly(benchmark::State& state) {
    RawWindow raw;
    std::string failure;
    if (!raw.open(failure)) {
        state.SkipWithError(failure.c_str());
        return;
    }
    glViewport(0, 0, kWidth, kHeight);
    Timer timer;
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        raw.context.swapBuffers();
    }
    record(state, "clear + swap", timer);
}
BENCHMARK(BM_SwapOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StageProgramOffscreen(benchmark::State& state) {
    auto renderer = GlStageRenderer::create();
    if (!renderer) {
        state.SkipWithError(renderer.error().message.c_str());
        return;
    }
    renderer.value().setSourceImage(busyFrame(0));
    const StageUniforms u = uniformsAt4x();
    Timer timer;
    for (auto _ : state) {
        renderer.value().draw(u, kWidth, kHeight);
        glFinish();
    }
    record(state, "stage program offscreen", timer);
}
BENCHMARK(BM_StageProgramOffscreen)->Unit(benchmark::kMillisecond)->UseRealTime();

// The real thing: a new 1080p frame each time (two alternating buffers, so
// each one is uploaded), 4x with sharpening, all overlays and the cursor.
void BM_StageBackendFrame(benchmark::State& state) {
    Desktop& d = desktop();
    if (!d.failure.empty()) {
        state.SkipWithError(d.failure.c_str());
        return;
    }
    X11DrawnCursor cursor;
    auto image = std::make_shared<X11DrawnCursor::Image>();
    image->width = image->height = 24;
    image->argb.assign(24 * 24, 0xFF202020u);
    cursor.setImage(image);
    cursor.setPosition(Point{900, 500});
    d.factory->setDrawnCursor(&cursor);
    auto panel = d.fullScreenStage();
    auto backend = std::dynamic_pointer_cast<x11::X11GlCanvasBackend>(panel->makeCanvasBackend());
    d.factory->setDrawnCursor(nullptr);
    if (!backend || !backend->isReady()) {
        state.SkipWithError(backend ? backend->failure().c_str() : "no backend");
        return;
    }
    backend->configureDrawable({kWidth, kHeight}, 1.0);
    backend->setOverlays(everyOverlay());

    const SharedPixelBuffer frames[2] = {std::make_shared<const PixelBuffer>(busyFrame(0)),
                                         std::make_shared<const PixelBuffer>(busyFrame(3))};
    const StageUniforms u = uniformsAt4x();
    std::size_t next = 0;
    Timer timer;
    for (auto _ : state) {
        backend->createTexture(frames[next]);
        next ^= 1;
        backend->beginFrame();
        backend->draw(u);
        backend->present();
    }
    record(state, "backend frame", timer);
    panel->orderOut();
}
BENCHMARK(BM_StageBackendFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the capture's side of a bound or read-back frame is made of: a 1080p
// pixmap standing for the capture's canvas, and two pictures held in the
// server that are copied into it in turn, whole or one box of them, as the
// capture composes a change.
struct CaptureSide {
    using XGc = x11::XOwnedId<xcb_free_gc>;

    // Declared so that the pixmaps go before their connection.
    std::unique_ptr<x11::XConnection> connection;
    x11::XPixmap canvas;
    x11::XPixmap pictures[2];
    XGc gc;
    std::shared_ptr<x11::X11CaptureSurface> surface;
    std::unique_ptr<x11::X11ShmReadback> readback;

    bool open(std::string& failure) {
        Desktop& d = desktop();
        if (!d.failure.empty()) {
            failure = d.failure;
            return false;
        }
        connection = x11::XConnection::open(d.session.display());
        if (!connection) {
            failure = "no capture connection";
            return false;
        }
        xcb_connection_t* c = connection->get();
        const xcb_screen_t& screen = connection->screen();
        gc = XGc(c, xcb_generate_id(c));
        xcb_create_gc(c, gc.id(), connection->root(), 0, nullptr);
        for (x11::XPixmap* pixmap : {&canvas, &pictures[0], &pictures[1]}) {
            *pixmap = x11::XPixmap(c, xcb_generate_id(c));
            xcb_create_pixmap(c, screen.root_depth, pixmap->id(), connection->root(), kWidth, kHeight);
        }
        for (int i = 0; i < 2; ++i) put(pictures[i].id(), busyFrame(i * 3));
        x11::X11CaptureSurface::Description description;
        description.displayName = d.session.display();
        description.pixmap = canvas.id();
        description.width = kWidth;
        description.height = kHeight;
        description.depth = screen.root_depth;
        description.visual = screen.root_visual;
        auto createdSurface = x11::X11CaptureSurface::create(description);
        if (!createdSurface) {
            failure = createdSurface.error().message;
            return false;
        }
        surface = std::move(createdSurface).value();
        auto createdReadback = x11::X11ShmReadback::create(*connection, kWidth, kHeight);
        if (!createdReadback) {
            failure = createdReadback.error().message;
            return false;
        }
        readback = std::move(createdReadback).value();
        return true;
    }
    ~CaptureSide() {
        // Readers are done with the canvas before it goes, as with the capture's own.
        if (surface) surface->retire();
        readback.reset();
        canvas.reset();
        for (auto& picture : pictures) picture.reset();
        gc.reset();
        if (connection) connection->flush();
    }
    // In strips that fit one request.
    void put(xcb_pixmap_t pixmap, const PixelBuffer& picture) {
        xcb_connection_t* c = connection->get();
        constexpr int kRows = 32;
        for (int y = 0; y < kHeight; y += kRows) {
            const int rows = std::min(kRows, kHeight - y);
            xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc.id(), kWidth, static_cast<std::uint16_t>(rows), 0,
                          static_cast<std::int16_t>(y), 0, connection->screen().root_depth,
                          static_cast<std::uint32_t>(picture.bytesPerRow * rows), picture.row(y));
        }
        x11::fetchReply(c, xcb_get_input_focus_reply, xcb_get_input_focus(c));
    }
    // One change composed into the canvas: the box of the next picture.
    x11::PixelBox change(std::size_t frame, int box) {
        const int x = box == 0 ? 0 : static_cast<int>(frame * 37 % (kWidth - box));
        const int y = box == 0 ? 0 : static_cast<int>(frame * 23 % (kHeight - box));
        const x11::PixelBox changed = box == 0 ? x11::PixelBox{0, 0, kWidth, kHeight} : x11::PixelBox{x, y, box, box};
        xcb_copy_area(connection->get(), pictures[frame % 2].id(), canvas.id(), gc.id(),
                      static_cast<std::int16_t>(changed.x), static_cast<std::int16_t>(changed.y),
                      static_cast<std::int16_t>(changed.x), static_cast<std::int16_t>(changed.y),
                      static_cast<std::uint16_t>(changed.width), static_cast<std::uint16_t>(changed.height));
        return changed;
    }
    // The capture finishes a frame without pixels with a round trip.
    void sync() {
        xcb_connection_t* c = connection->get();
        x11::fetchReply(c, xcb_get_input_focus_reply, xcb_get_input_focus(c));
    }
};

enum class FrameFeed { bound, readBack };
// The whole frame, or only until the texture holds the change (glFinish).
enum class FrameWork { wholeFrame, textureOnly };

// One frame of the drawer as the capture feeds it: the change composed, then
// the pixmap bound, or the box read back and the frame uploaded; then the
// stage program at 4x with every overlay and the swap, or only a glFinish.
// range(0): the side of the changed box, 0 for the whole screen.
void runFedFrames(benchmark::State& state, FrameFeed feed, FrameWork work, x11::PixmapBinding binding,
                  const char* name) {
    CaptureSide capture;
    std::string failure;
    if (!capture.open(failure)) {
        state.SkipWithError(failure.c_str());
        return;
    }
    Desktop& d = desktop();
    auto panel = d.fullScreenStage();
    x11::X11GlCanvasBackend::Options options;
    options.displayName = d.session.display();
    options.window = static_cast<x11::X11StagePanel&>(*panel).window();
    options.visual = d.connection->screen().root_visual;
    options.pacing = x11::PresentPacing::none;
    options.pixmapBinding = binding;
    auto backend = x11::X11GlCanvasBackend::create(options);
    if (!backend->isReady() || (feed == FrameFeed::bound && backend->pixmapBinding().empty())) {
        state.SkipWithError((backend->failure() + backend->bindingFailure()).c_str());
        return;
    }
    backend->configureDrawable({kWidth, kHeight}, 1.0);
    backend->setOverlays(everyOverlay());
    const int box = static_cast<int>(state.range(0));
    const StageUniforms u = uniformsAt4x();
    std::uint64_t serial = 0;
    Timer timer;
    for (auto _ : state) {
        const x11::PixelBox changed = capture.change(static_cast<std::size_t>(serial), box);
        ++serial;
        bool ready = false;
        if (feed == FrameFeed::bound) {
            capture.sync();
            ready = backend->bindSurface({capture.surface, serial, 0});
        } else {
            ready = backend->createTexture(capture.readback->read(capture.canvas.id(), changed, 0));
        }
        if (!ready) {
            state.SkipWithError("the frame did not reach the texture");
            break;
        }
        if (work == FrameWork::textureOnly) {
            // The backend leaves its context current until the present.
            glFinish();
            continue;
        }
        backend->beginFrame();
        backend->draw(u);
        backend->present();
    }
    const std::string what = work == FrameWork::textureOnly ? "texture: " : "frame: ";
    record(state, (what + name + (box == 0 ? ", whole screen" : ", 64 x 64 box")).c_str(), timer);
    panel->orderOut();
}

void BM_FedTextureBoundPixmap(benchmark::State& state) {
    runFedFrames(state, FrameFeed::bound, FrameWork::textureOnly, x11::PixmapBinding::automatic, "bound pixmap");
}
BENCHMARK(BM_FedTextureBoundPixmap)->Arg(0)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FedTextureReadBackSameContext(benchmark::State& state) {
    runFedFrames(state, FrameFeed::readBack, FrameWork::textureOnly, x11::PixmapBinding::automatic,
                 "read back, binding context");
}
BENCHMARK(BM_FedTextureReadBackSameContext)->Arg(0)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FedTextureReadBackEgl(benchmark::State& state) {
    runFedFrames(state, FrameFeed::readBack, FrameWork::textureOnly, x11::PixmapBinding::off, "read back, EGL");
}
BENCHMARK(BM_FedTextureReadBackEgl)->Arg(0)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FedFrameBoundPixmap(benchmark::State& state) {
    runFedFrames(state, FrameFeed::bound, FrameWork::wholeFrame, x11::PixmapBinding::automatic, "bound pixmap");
}
BENCHMARK(BM_FedFrameBoundPixmap)->Arg(0)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FedFrameReadBackSameContext(benchmark::State& state) {
    runFedFrames(state, FrameFeed::readBack, FrameWork::wholeFrame, x11::PixmapBinding::automatic,
                 "read back, binding context");
}
BENCHMARK(BM_FedFrameReadBackSameContext)->Arg(0)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FedFrameReadBackEgl(benchmark::State& state) {
    runFedFrames(state, FrameFeed::readBack, FrameWork::wholeFrame, x11::PixmapBinding::off, "read back, EGL");
}
BENCHMARK(BM_FedFrameReadBackEgl)->Arg(0)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vistrel

int main(int argc, char** argv) {
    // The backend measured here is the OpenGL one, whatever the driver.
    setenv("VISTREL_STAGE_BACKEND", "gl", 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    auto& m = vistrel::means();
    std::printf("\nmean ms per iteration:\n");
    for (const auto& [name, ms] : m) std::printf("  %-48s %8.3f\n", name.c_str(), ms);
    if (m.count("backend frame") && m.count("one tap + swap")) {
        std::printf("backend frame / (1-tap magnify + swap) = %.2f (goal <= 1.3)\n",
                    m["backend frame"] / m["one tap + swap"]);
    }
    for (const char* work : {"texture: ", "frame: "}) {
        for (const char* box : {", whole screen", ", 64 x 64 box"}) {
            const std::string bound = std::string(work) + "bound pixmap" + box;
            const std::string readBack = std::string(work) + "read back, binding context" + box;
            if (m.count(bound) && m.count(readBack)) {
                std::printf("%sbound / read back in the same context%s = %.2f (%.3f ms saved per frame)\n", work,
                            box, m[bound] / m[readBack], m[readBack] - m[bound]);
            }
        }
    }
    if (m.count("stage program offscreen") && m.count("clear + swap")) {
        std::printf("stage program offscreen + swap = %.3f ms\n",
                    m["stage program offscreen"] + m["clear + swap"]);
    }
    return 0;
}

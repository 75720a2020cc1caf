// One 1920x1080 frame of the stage program, drawn by OpenGL ES (read back to
// memory) and by the CPU reference, with the unsharp mask off (scale 1.2) and
// on (scale 3). The "fps" counter is frames per second of wall-clock time:
// a software rasteriser draws on its own threads.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "platform/gl/GlStageRenderer.hpp"
#include "stage/StageReference.hpp"
#include "stage/StageTransform.hpp"

namespace vistrel {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A busy desktop-like frame: gradients with fine stripes, so neither the
// sampler nor the mask gets to work on flat colour.
const PixelBuffer& frame() {
    static const PixelBuffer image = [] {
        PixelBuffer b = PixelBuffer::make(kWidth, kHeight);
        for (int y = 0; y < kHeight; ++y) {
            std::uint8_t* row = b.row(y);
            for (int x = 0; x < kWidth; ++x) {
                const bool stripe = ((x / 3) + (y / 5)) % 7 == 0;
                row[x * 4 + 0] = static_cast<std::uint8_t>(stripe ? 20 : (x * 255) / kWidth);
                row[x * 4 + 1] = static_cast<std::uint8_t>(stripe ? 20 : (y * 255) / kHeight);
                row[x * 4 + 2] = static_cast<std::uint8_t>(stripe ? 230 : ((x + y) * 7) & 0xFF);
                row[x * 4 + 3] = 255;
            }
        }
        return b;
    }();
    return image;
}

// The stage's own parameters for a whole-screen capture magnified about its
// centre by `scale`.
StageUniforms uniformsAt(double scale) {
    StageTransformSnapshot snapshot;
    snapshot.active = true;
    snapshot.captureRect = {0, 0, kWidth, kHeight};
    snapshot.screenGlobalRect = snapshot.captureRect;
    const double w = kWidth / scale;
    const double h = kHeight / scale;
    snapshot.visibleSourceRect = {(kWidth - w) / 2, (kHeight - h) / 2, w, h};
    const auto fit = StageTransform::computeDstAndScale(snapshot.visibleSourceRect, snapshot.screenGlobalRect);
    snapshot.destinationRect = fit.dst;
    snapshot.effectiveScale = fit.scale;
    return StageTransform::buildUniforms(snapshot, VisionFilterMode::normal);
}

GlStageRenderer* glRenderer(std::string& failure) {
    static std::optional<GlStageRenderer> renderer;
    static std::string reason;
    static bool tried = false;
    if (!tried) {
        tried = true;
        auto created = GlStageRenderer::create();
        if (created) {
            renderer.emplace(std::move(created).value());
            if (auto uploaded = renderer->setSourceImage(frame()); !uploaded) {
                reason = uploaded.error().message;
                renderer.reset();
            }
        } else {
            reason = created.error().message;
        }
    }
    failure = reason;
    return renderer ? &*renderer : nullptr;
}

void setFps(benchmark::State& state) {
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_StageProgramGl(benchmark::State& state) {
    std::string failure;
    GlStageRenderer* renderer = glRenderer(failure);
    if (renderer == nullptr) {
        state.SkipWithError(("no OpenGL ES: " + failure).c_str());
        return;
    }
    state.SetLabel(renderer->rendererName());
    const StageUniforms u = uniformsAt(static_cast<double>(state.range(0)) / 10.0);
    for (auto _ : state) {
        auto pixels = renderer->render(u, kWidth, kHeight);
        if (!pixels) {
            state.SkipWithError(pixels.error().message.c_str());
            return;
        }
        benchmark::DoNotOptimize(pixels.value().bgra.data());
    }
    setFps(state);
}

void BM_StageProgramCpuReference(benchmark::State& state) {
    const StageUniforms u = uniformsAt(static_cast<double>(state.range(0)) / 10.0);
    for (auto _ : state) {
        PixelBuffer pixels = StageReference::render(frame(), u, kWidth, kHeight);
        benchmark::DoNotOptimize(pixels.bgra.data());
    }
    setFps(state);
}

// The argument is ten times the scale: 12 leaves the mask off, 30 turns it on.
BENCHMARK(BM_StageProgramGl)->ArgName("scale_x10")->Arg(12)->Arg(30)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StageProgramCpuReference)
    ->ArgName("scale_x10")
    ->Arg(12)
    ->Arg(30)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace vistrel

BENCHMARK_MAIN();

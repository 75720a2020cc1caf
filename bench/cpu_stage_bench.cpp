// One 1920x1080 frame of the stage program at scale 4 with the unsharp mask
// on, per filter, and in each of the three scalings: the CPU executor (AVX2 and portable kernels, all threads),
// the CPU reference, and OpenGL ES offscreen (llvmpipe here) with its read
// back. Milliseconds per frame of wall-clock time.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "platform/cpu/CpuStageExecutor.hpp"
#include "platform/gl/GlStageRenderer.hpp"
#include "stage/StageReference.hpp"
#include "stage/StageTransform.hpp"

namespace vistrel {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr double kScale = 4.0;

// A busy desktop-like frame: gradients with fine stripes.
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

// A whole-screen capture magnified about its centre, with a filter.
StageUniforms uniformsFor(int filter, StageScalingMode scaling = StageScalingMode::smooth) {
    StageTransformSnapshot snapshot;
    snapshot.active = true;
    snapshot.captureRect = {0, 0, kWidth, kHeight};
    snapshot.screenGlobalRect = snapshot.captureRect;
    const double w = kWidth / kScale;
    const double h = kHeight / kScale;
    snapshot.visibleSourceRect = {(kWidth - w) / 2, (kHeight - h) / 2, w, h};
    const auto fit = StageTransform::computeDstAndScale(snapshot.visibleSourceRect, snapshot.screenGlobalRect);
    snapshot.destinationRect = fit.dst;
    snapshot.effectiveScale = fit.scale;
    static constexpr VisionFilterMode kFilters[] = {VisionFilterMode::normal, VisionFilterMode::smartInvert,
                                                    VisionFilterMode::yellowOnBlack, VisionFilterMode::amberNight,
                                                    VisionFilterMode::grayscale};
    return StageTransform::buildUniforms(snapshot, kFilters[filter], scaling);
}

void runExecutor(benchmark::State& state, CpuKernelPath path, int threads = 0) {
    CpuStageExecutor executor({.threads = threads, .path = path});
    if (executor.activePath() != path) {
        state.SkipWithError("this processor cannot run the kernel");
        return;
    }
    state.SetLabel(std::to_string(executor.threads()) + " threads");
    const StageUniforms u = uniformsFor(static_cast<int>(state.range(0)));
    PixelBuffer out = PixelBuffer::make(kWidth, kHeight);
    for (auto _ : state) {
        executor.execute(frame(), u, out);
        benchmark::DoNotOptimize(out.bgra.data());
        benchmark::ClobberMemory();
    }
}

void BM_CpuExecutorAvx2(benchmark::State& state) { runExecutor(state, CpuKernelPath::avx2); }
void BM_CpuExecutorPortable(benchmark::State& state) { runExecutor(state, CpuKernelPath::portable); }
// On one thread the CPU time is the whole cost of a frame, whatever else
// the machine is doing.
void BM_CpuExecutorAvx2OneThread(benchmark::State& state) { runExecutor(state, CpuKernelPath::avx2, 1); }
void BM_CpuExecutorPortableOneThread(benchmark::State& state) { runExecutor(state, CpuKernelPath::portable, 1); }

// The three scalings side by side, no filter, on the kernel the application
// picks: all threads (wall-clock time) and one thread (the whole CPU cost).
void runScaling(benchmark::State& state, int threads) {
    const auto scaling = static_cast<StageScalingMode>(state.range(0));
    CpuStageExecutor executor({.threads = threads});
    state.SetLabel(std::string(rawValue(scaling)) + ", " + std::to_string(executor.threads()) + " threads");
    const StageUniforms u = uniformsFor(0, scaling);
    PixelBuffer out = PixelBuffer::make(kWidth, kHeight);
    for (auto _ : state) {
        executor.execute(frame(), u, out);
        benchmark::DoNotOptimize(out.bgra.data());
        benchmark::ClobberMemory();
    }
}

void BM_CpuExecutorScaling(benchmark::State& state) { runScaling(state, 0); }
void BM_CpuExecutorScalingOneThread(benchmark::State& state) { runScaling(state, 1); }

// The executor after a change of uniforms every frame, so each frame pays
// for its tables too (a zoom gesture).
void BM_CpuExecutorNewUniformsEachFrame(benchmark::State& state) {
    CpuStageExecutor executor;
    StageUniforms u = uniformsFor(static_cast<int>(state.range(0)));
    PixelBuffer out = PixelBuffer::make(kWidth, kHeight);
    float nudge = 0.0f;
    for (auto _ : state) {
        nudge = nudge == 0.0f ? 1e-5f : 0.0f;
        u.uvRect[0] += nudge;
        executor.execute(frame(), u, out);
        benchmark::DoNotOptimize(out.bgra.data());
    }
}

void BM_CpuReference(benchmark::State& state) {
    const StageUniforms u = uniformsFor(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        PixelBuffer pixels = StageReference::render(frame(), u, kWidth, kHeight);
        benchmark::DoNotOptimize(pixels.bgra.data());
    }
}

void BM_GlOffscreen(benchmark::State& state) {
    static std::optional<GlStageRenderer> renderer;
    static std::string failure;
    if (!renderer && failure.empty()) {
        auto created = GlStageRenderer::create();
        if (!created) {
            failure = created.error().message;
        } else {
            renderer.emplace(std::move(created).value());
            if (auto uploaded = renderer->setSourceImage(frame()); !uploaded) failure = uploaded.error().message;
        }
    }
    if (!failure.empty()) {
        state.SkipWithError(("no OpenGL ES: " + failure).c_str());
        return;
    }
    state.SetLabel(renderer->rendererName());
    const StageUniforms u = uniformsFor(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto pixels = renderer->render(u, kWidth, kHeight);
        if (!pixels) {
            state.SkipWithError(pixels.error().message.c_str());
            return;
        }
        benchmark::DoNotOptimize(pixels.value().bgra.data());
    }
}

// The argument is the filter's shader index, 0 (normal) to 4 (grayscale).
BENCHMARK(BM_CpuExecutorAvx2)->ArgName("filter")->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CpuExecutorPortable)->ArgName("filter")->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CpuExecutorAvx2OneThread)->ArgName("filter")->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CpuExecutorPortableOneThread)->ArgName("filter")->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
// The argument is the scaling: 0 smooth, 1 pixels, 2 edges.
BENCHMARK(BM_CpuExecutorScaling)->ArgName("scaling")->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CpuExecutorScalingOneThread)->ArgName("scaling")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CpuExecutorNewUniformsEachFrame)->ArgName("filter")->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CpuReference)->ArgName("filter")->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GlOffscreen)->ArgName("filter")->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vistrel

BENCHMARK_MAIN();

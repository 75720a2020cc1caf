#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/PixelBuffer.hpp"
#include "platform/cpu/CpuArea.hpp"
#include "platform/cpu/CpuKernelPath.hpp"
#include "platform/cpu/CpuRowRange.hpp"
#include "platform/cpu/CpuRowScratch.hpp"
#include "platform/cpu/CpuStagePlan.hpp"
#include "platform/cpu/CpuSurface.hpp"
#include "platform/cpu/CpuWorkerPool.hpp"
#include "stage/StageUniforms.hpp"

namespace vistrel {

// Runs the stage program on the CPU: the GL program's coordinates and taps
// (edges of the destination inside, letter-box colour outside, bilinear
// clamp-to-edge taps, the unsharp mask, the five filters, alpha 1) in 16-bit
// fixed point, within one unit of 255 of the reference's bytes; and its pixel
// scaling (the reference's bytes exactly, unless a filter is on) and edge
// scaling in the same fixed point.
//
// The tables of a frame are built once per change of the uniforms or sizes;
// rows are split between a persistent pool of threads. Each thread reads the
// visible part of the source once per band of rows and writes each output
// pixel once.
//
// Thread: one caller at a time (the render queue).
class CpuStageExecutor {
public:
    struct Options {
        // Threads per frame, the caller included; 0 takes the processor count.
        int threads = 0;
        CpuKernelPath path = CpuKernelPath::automatic;
    };

    CpuStageExecutor() : CpuStageExecutor(Options{}) {}
    explicit CpuStageExecutor(Options options);

    // Whether this build has the AVX2 kernel and this processor runs it.
    static bool avx2Available();
    // The kernel actually used: a forced AVX2 path the processor cannot run
    // falls back to the portable one.
    CpuKernelPath activePath() const { return path_; }
    int threads() const { return pool_.threads(); }

    // Draws `area` of `out` (BGRA, its own width and height) from `source`.
    // Pixels outside the area are left as they are. A source whose bytes do
    // not cover its size samples as opaque black, as an incomplete texture
    // does in GL.
    void execute(const PixelBuffer& source, const StageUniforms& uniforms, const CpuSurface& out, CpuArea area);
    void execute(const PixelBuffer& source, const StageUniforms& uniforms, PixelBuffer& out, CpuArea area) {
        execute(source, uniforms, CpuSurface::of(out), area);
    }
    // The whole of `out`.
    void execute(const PixelBuffer& source, const StageUniforms& uniforms, PixelBuffer& out);

    // The part of a width x height output whose pixels read any of `box` of
    // `source`: all a drawer must redraw when only that box of the source
    // changed. The whole output when the source cannot be sampled.
    CpuArea areaReading(const PixelBuffer& source, const FrameBox& box, const StageUniforms& uniforms, int width,
                        int height);

    // A new width x height frame of the program.
    PixelBuffer render(const PixelBuffer& source, const StageUniforms& uniforms, int width, int height);

private:
    const CpuStagePlan& planFor(const PixelBuffer& source, const StageUniforms& uniforms, int width, int height);
    void renderBand(const PixelBuffer& source, const CpuSurface& out, CpuArea band, CpuRowScratch& scratch) const;
    // One row of the pixel or edge scaling: inside columns [first, first + count).
    void renderCrispRow(const PixelBuffer& source, const CpuSurface& out, CpuArea band, int y, int first, int count,
                        std::uint32_t* inside, CpuRowScratch& scratch) const;

    CpuKernelPath path_ = CpuKernelPath::portable;
    CpuWorkerPool pool_;
    std::vector<CpuRowScratch> scratch_;
    std::optional<CpuStagePlan> plan_;
};

}  // namespace vistrel

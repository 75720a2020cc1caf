/*
 * Draws a source picture into BGRA output on the CPU. A draw first settles on a source that can be
 * sampled and on a plan of per-column and per-row tables, then cuts the requested rows into bands
 * that the pool's threads render in parallel. Within a band, a row is letter-box fill around one
 * inside run, which goes to the smooth, edge or nearest-texel kernel as the plan's scaling says.
 * The bands share the plan and only read it, so it must be in place before the pool starts;
 * scratch memory is separate for each thread index.
 */
#include "platform/cpu/CpuStageExecutor.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <thread>

#include "platform/cpu/CpuCrispKernels.hpp"
#include "platform/cpu/CpuStageKernels.hpp"

namespace vistrel {

namespace {

// hardware_concurrency may return 0 when the count is unknown; the clamp turns that into one
// thread and holds the automatic choice to 16. An explicit request is not capped.
int threadCount(int requested) {
    if (requested > 0) return requested;
    return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 16);
}

// Automatic and AVX2 requests both become AVX2 where it can run, so path_ holds a concrete kernel,
// as CpuRowScratch::begin requires.
CpuKernelPath resolvePath(CpuKernelPath requested) {
    if (requested == CpuKernelPath::portable) return CpuKernelPath::portable;
    return CpuStageExecutor::avx2Available() ? CpuKernelPath::avx2 : CpuKernelPath::portable;
}

bool holdsItsPixels(const PixelBuffer& image) {
    if (image.isEmpty() || image.bytesPerRow < image.width * 4) return false;
    // The last row needs its pixels but not its stride padding: 3 x 2 pixels with a 16-byte stride
    // need 16 + 12 = 28 bytes.
    const auto needed = static_cast<std::size_t>(image.bytesPerRow) * static_cast<std::size_t>(image.height - 1) +
                        static_cast<std::size_t>(image.width) * 4;
    return image.bgra.size() >= needed;
}

// What an incomplete texture samples as.
const PixelBuffer& opaqueBlack() {
    static const PixelBuffer black = [] {
        PixelBuffer b = PixelBuffer::make(1, 1);
        b.bgra[3] = 255;
        return b;
    }();
    return black;
}

void fill(std::uint8_t* row, int from, int to, std::uint32_t bgra) {
    // An empty or reversed range writes nothing, which renderBand relies on when a band does not
    // reach a letter-box side.
    for (int x = from; x < to; ++x) std::memcpy(row + static_cast<std::size_t>(x) * 4, &bgra, sizeof bgra);
}

// Rows per part of a job: enough parts for the pool to balance, few enough
// that each band reuses its decoded source rows.
constexpr int kMinRowsPerPart = 16;

}  // namespace

// scratch_ is sized from pool_, so pool_ has to stay declared before it: members are initialised
// in declaration order.
CpuStageExecutor::CpuStageExecutor(Options options)
    : path_(resolvePath(options.path)),
      pool_(threadCount(options.threads)),
      scratch_(static_cast<std::size_t>(pool_.threads())) {}

bool CpuStageExecutor::avx2Available() {
#if defined(VISTREL_CPU_HAS_AVX2_KERNEL)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

void CpuStageExecutor::execute(const PixelBuffer& source, const StageUniforms& uniforms, PixelBuffer& out) {
    execute(source, uniforms, out, CpuArea{{0, out.height}});
}

const CpuStagePlan& CpuStageExecutor::planFor(const PixelBuffer& source, const StageUniforms& uniforms, int width,
                                              int height) {
    // The key is the uniforms and the sizes, not the pixels, so successive frames of one stream
    // can share a plan.
    if (!plan_ || !plan_->matches(uniforms, source.width, source.height, width, height)) {
        plan_ = CpuStagePlan::make(uniforms, source.width, source.height, width, height);
    }
    return *plan_;
}

void CpuStageExecutor::execute(const PixelBuffer& given, const StageUniforms& uniforms, const CpuSurface& out,
                               CpuArea requested) {
    if (out.isEmpty()) return;
    const CpuArea area = requested.clippedTo(out.width, out.height);
    if (area.isEmpty()) return;
    const PixelBuffer& source = holdsItsPixels(given) ? given : opaqueBlack();
    // Must come before the pool runs, because the bands read plan_ without a lock. The sizes are
    // those of the chosen source, so the black fallback gets a plan for 1 x 1.
    planFor(source, uniforms, out.width, out.height);
    const CpuRowRange rows = area.rows;
    // With 8 threads, 1080 rows give 1080 / 16 = 67, held to 32 parts; 10 rows give 0, raised to
    // 1.
    const int parts = std::clamp(rows.count() / kMinRowsPerPart, 1, pool_.threads() * 4);
    pool_.run(parts, [&](int part, int thread) {
        // Each band starts where the one before it ends, so rounding leaves no gap or overlap: 50
        // rows in 3 parts become 0-16, 16-33 and 33-50, ends excluded.
        const CpuRowRange band{rows.begin + rows.count() * part / parts, rows.begin + rows.count() * (part + 1) / parts};
        renderBand(source, out, {band, area.columns}, scratch_[static_cast<std::size_t>(thread)]);
    });
}

CpuArea CpuStageExecutor::areaReading(const PixelBuffer& given, const FrameBox& box, const StageUniforms& uniforms,
                                      int width, int height) {
    const CpuArea whole{{0, height}, {0, width}};
    // Tested before the box, so that even an empty box gives the whole output when the source is
    // replaced by black.
    if (!holdsItsPixels(given)) return whole;
    if (box.isEmpty()) return {};
    const CpuStagePlan& plan = planFor(given, uniforms, width, height);
    return {plan.rowsReading(box.y, box.y + box.height), plan.columnsReading(box.x, box.x + box.width)};
}

PixelBuffer CpuStageExecutor::render(const PixelBuffer& source, const StageUniforms& uniforms, int width,
                                     int height) {
    if (width <= 0 || height <= 0) return {};
    PixelBuffer out = PixelBuffer::make(width, height);
    execute(source, uniforms, out);
    return out;
}

void CpuStageExecutor::renderBand(const PixelBuffer& source, const CpuSurface& out, CpuArea band,
                                  CpuRowScratch& scratch) const {
    const CpuStagePlan& plan = *plan_;
    const int left = band.columns.begin;
    const int right = band.columns.end;
    // The inside columns of the band, counted from the plan's colBegin.
    const int insideFrom = std::max(left, plan.colBegin) - plan.colBegin;
    // With inside columns 10 to 90 and a band of columns 0 to 50, this gives 0 to 40. A band
    // wholly in the letter-box gives insideTo <= insideFrom, and the row ends after the fills.
    const int insideTo = std::min(right, plan.colEnd) - plan.colBegin;
    scratch.begin(plan, path_);
    for (int y = band.rows.begin; y < band.rows.end; ++y) {
        std::uint8_t* row = out.row(y);
        // A plan with nothing inside has rowEnd 0, so its rows all end here and its empty tables
        // are not read.
        if (y < plan.rowBegin || y >= plan.rowEnd || plan.colBegin == plan.colEnd) {
            fill(row, left, right, plan.letterBox);
            continue;
        }
        fill(row, left, std::min(right, plan.colBegin), plan.letterBox);
        fill(row, std::max(left, plan.colEnd), right, plan.letterBox);
        if (insideTo <= insideFrom) continue;
        // The kernels store whole BGRA words, unaligned where a row stride asks for it.
        auto* inside = reinterpret_cast<std::uint32_t*>(row + static_cast<std::size_t>(plan.colBegin) * 4);
        if (plan.scaling != CpuStagePlan::smooth) {
            renderCrispRow(source, out, band, y, insideFrom, insideTo - insideFrom, inside, scratch);
            continue;
        }
        const CpuRowSources sources = scratch.sourcesFor(plan, source, y);
#if defined(VISTREL_CPU_HAS_AVX2_KERNEL)
        if (path_ == CpuKernelPath::avx2) {
            CpuStageKernels::renderColumnsAvx2(plan, sources, insideFrom, insideTo - insideFrom, inside);
            continue;
        }
#endif
        CpuStageKernels::renderColumnsPortable(plan, sources, insideFrom, insideTo - insideFrom, inside);
    }
}

void CpuStageExecutor::renderCrispRow(const PixelBuffer& source, const CpuSurface& out, CpuArea band, int y,
                                      int first, int count, std::uint32_t* inside, CpuRowScratch& scratch) const {
    const CpuStagePlan& plan = *plan_;
    const auto row = static_cast<std::size_t>(y);
    if (plan.scaling == CpuStagePlan::edges) {
        const CpuEdgeCells& cells = scratch.edgeCellsFor(plan, source, y, first, count);
        CpuCrispKernels::renderEdges(plan, cells, plan.cellRows.weight[row], first, count, inside);
        return;
    }
    // Rows that show the same source row are the same pixels: the row above,
    // drawn by this band, is copied instead of drawn again.
    if (y > band.rows.begin && y > plan.rowBegin && plan.nearestRows[row - 1] == plan.nearestRows[row]) {
        // Both limits in the test matter: a row above the band may belong to another thread that
        // has not drawn it yet, and a row above rowBegin is letter-box, whose nearestRows entry is
        // only filler.
        const std::uint8_t* above = out.row(y - 1) + static_cast<std::size_t>(plan.colBegin + first) * 4;
        std::memcpy(inside + first, above, static_cast<std::size_t>(count) * 4);
        return;
    }
    CpuCrispKernels::renderPixels(plan, source, plan.nearestRows[row], first, count, inside);
}

}  // namespace vistrel

/*
 * Prepares source rows for the CPU kernels and caches the results, so that output rows falling on
 * the same source rows do not repeat the work. begin() must run first, sizing the buffers and
 * forgetting what they held. Then sourcesFor() blends two decoded rows vertically for each tap set
 * and masks them when sharpening, while edgeCellsFor() gathers the cells of the edge scaling. Both
 * draw on the same small cache of decoded rows, and what they return points into this object's
 * buffers, which later calls overwrite.
 */
#include "platform/cpu/CpuRowScratch.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include "platform/cpu/CpuCrispKernels.hpp"
#include "platform/cpu/CpuPixelMath.hpp"
#include "platform/cpu/CpuStageKernels.hpp"

namespace vistrel {

// The caches are keyed by row numbers and weights, not by image or plan, so a new source picture
// or plan needs another call here or stale pixels would be reused.
void CpuRowScratch::begin(const CpuStagePlan& plan, CpuKernelPath path) {
    path_ = path;
    // Room for the never-weighted partner at srcWidth, for the mask's texels
    // past it, for 8-wide vector loads from the last of them and for the row
    // steps' 16-wide stores. What lies past srcColMax is never weighted.
    const int length = plan.srcWidth + 2 * CpuStagePlan::kGroup + 20;
    if (length != length_) {
        length_ = length;
        const auto zeros = [length](Planes& planes) {
            for (auto& c : planes) c.assign(static_cast<std::size_t>(length), 0);
        };
        for (auto& row : decoded_) zeros(row.channels);
        for (auto& row : lerped_) zeros(row.channels);
        zeros(masked_);
    }
    // No source row is -1, so the first lookup of each cache misses. That makes it harmless that
    // buffers of unchanged length keep their old contents.
    for (auto& row : decoded_) row.sourceRow = -1;
    for (auto& row : lerped_) row.lo = -1;
    cellsKey_ = {-1, -1, 0, 0};
    if (plan.scaling == CpuStagePlan::edges) {
        const auto columns = static_cast<std::size_t>(plan.insideColumns());
        for (auto* rows : {&cells_.top, &cells_.bottom, &cells_.range}) {
            for (auto& pairs : *rows) {
                if (pairs.size() != columns) pairs.assign(columns, 0);
            }
        }
        const auto width = static_cast<std::size_t>(plan.srcWidth);
        if (cells_.rowPairs.size() != width) cells_.rowPairs.assign(width, 0);
    }
}

const CpuRowScratch::DecodedRow& CpuRowScratch::decoded(const CpuStagePlan& plan, const PixelBuffer& source,
                                                        int row) {
    // A row evicts whichever earlier row has the same remainder, so a returned reference holds its
    // row only until such a row is decoded.
    DecodedRow& slot = decoded_[static_cast<std::size_t>(row % kSlots)];
    if (slot.sourceRow == row) return slot;
    slot.sourceRow = row;
    const std::uint8_t* bytes = source.row(row);
    // Stops at the source's last texel even where srcColMax lies beyond it, so that no bytes past
    // the row are read.
    const int last = std::min(plan.srcColMax, plan.srcWidth - 1);
    std::int16_t* r = slot.channels[0].data();
    std::int16_t* g = slot.channels[1].data();
    std::int16_t* b = slot.channels[2].data();
    for (int x = plan.srcColMin; x <= last; ++x) {
        const std::uint8_t* p = bytes + static_cast<std::size_t>(x) * 4;
        // The bytes are in B, G, R order. The largest, 255, becomes 16320, which fits 16 bits.
        r[x] = static_cast<std::int16_t>(p[2] << CpuPixelMath::kFractionBits);
        g[x] = static_cast<std::int16_t>(p[1] << CpuPixelMath::kFractionBits);
        b[x] = static_cast<std::int16_t>(p[0] << CpuPixelMath::kFractionBits);
    }
    return slot;
}

// Returns whether the set's row was recomputed, which tells sourcesFor() if the mask is out of
// date.
bool CpuRowScratch::lerp(const CpuStagePlan& plan, const PixelBuffer& source, int set, int y) {
    const auto index = static_cast<std::size_t>(y);
    const int lo = plan.rows[set].lo[index];
    const std::int16_t w = plan.rows[set].weight[index];
    LerpedRow& out = lerped_[static_cast<std::size_t>(set)];
    if (out.lo == lo && out.weight == w) return false;
    out.lo = lo;
    out.weight = w;
    // lo and hi never share a cache slot, so both references stay valid.
    const DecodedRow& top = decoded(plan, source, lo);
    // On the last source row the partner is that row itself: with srcHeight 100 and lo 99, both
    // references name row 99.
    const DecodedRow& bottom = decoded(plan, source, std::min(lo + 1, plan.srcHeight - 1));
    for (std::size_t k = 0; k < 3; ++k) {
        const std::int16_t* a = top.channels[k].data();
        const std::int16_t* b = bottom.channels[k].data();
        std::int16_t* v = out.channels[k].data();
#if defined(VISTREL_CPU_HAS_AVX2_KERNEL)
        // Any other value, automatic included, takes the portable loop.
        if (path_ == CpuKernelPath::avx2) {
            CpuStageKernels::lerpRowAvx2(a, b, w, plan.srcColMin, plan.srcColMax, v);
            continue;
        }
#endif
        CpuStageKernels::lerpRowPortable(a, b, w, plan.srcColMin, plan.srcColMax, v);
    }
    return true;
}

void CpuRowScratch::applyVerticalMask(const CpuStagePlan& plan) {
    for (std::size_t k = 0; k < 3; ++k) {
        const std::int16_t* centre = lerped_[CpuStagePlan::centre].channels[k].data();
        const std::int16_t* above = lerped_[CpuStagePlan::minus].channels[k].data();
        const std::int16_t* below = lerped_[CpuStagePlan::plus].channels[k].data();
#if defined(VISTREL_CPU_HAS_AVX2_KERNEL)
        if (path_ == CpuKernelPath::avx2) {
            CpuStageKernels::maskRowAvx2(plan, centre, above, below, masked_[k].data());
            continue;
        }
#endif
        CpuStageKernels::maskRowPortable(plan, centre, above, below, masked_[k].data());
    }
}

CpuRowSources CpuRowScratch::sourcesFor(const CpuStagePlan& plan, const PixelBuffer& source, int y) {
    bool changed = false;
    // lerp() stands left of the || so that it runs for every set; the other way round, the first
    // change would skip the remaining sets.
    for (int set = 0; set < plan.tapSets(); ++set) changed = lerp(plan, source, set, y) || changed;
    if (plan.sharpen && changed) applyVerticalMask(plan);
    CpuRowSources sources;
    for (std::size_t k = 0; k < 3; ++k) {
        sources.centre[k] = lerped_[CpuStagePlan::centre].channels[k].data();
        // Without sharpening both pointers name the same row.
        sources.masked[k] = plan.sharpen ? masked_[k].data() : sources.centre[k];
    }
    return sources;
}

const CpuEdgeCells& CpuRowScratch::edgeCellsFor(const CpuStagePlan& plan, const PixelBuffer& source, int y,
                                                int first, int count) {
    const auto row = static_cast<std::size_t>(y);
    // The vertical weight is left out because cells do not depend on it. The column span is
    // included because only those columns get filled.
    const std::array<int, 4> key{plan.cellRows.lo[row], plan.cellRows.hi[row], first, count};
    if (key == cellsKey_) return cells_;
    cellsKey_ = key;
    // The two rows may be one (the clamped border); they never share a slot otherwise.
    const DecodedRow& top = decoded(plan, source, key[0]);
    const DecodedRow& bottom = decoded(plan, source, key[1]);
    const std::int16_t* const topRows[3] = {top.channels[0].data(), top.channels[1].data(), top.channels[2].data()};
    const std::int16_t* const bottomRows[3] = {bottom.channels[0].data(), bottom.channels[1].data(),
                                               bottom.channels[2].data()};
    CpuCrispKernels::fillEdgeCells(plan, topRows, bottomRows, first, count, cells_);
    return cells_;
}

}  // namespace vistrel

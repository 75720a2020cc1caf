#include "platform/cpu/CpuCrispKernels.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/cpu/CpuPixelMath.hpp"

namespace vistrel::CpuCrispKernels {

namespace {

namespace math = CpuPixelMath;

// The loops below are plain C++ that the compiler vectorises; each is built
// for AVX-512, for AVX2 and for the baseline, and the loader picks the one
// the processor runs. ThreadSanitizer cannot run the loader's chooser (it
// runs before the sanitizer is set up), so its builds keep the baseline.
#if defined(__x86_64__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define VISTREL_CRISP_CLONES [[gnu::target_clones("arch=x86-64-v4", "avx2", "default")]]
#else
#define VISTREL_CRISP_CLONES
#endif

constexpr std::int32_t kWeightOne = 32768;

template <int Filter>
void pixelsRow(const CpuStagePlan& plan, const std::uint8_t* row, int first, int count, std::uint32_t* out) {
    for (int c = first; c < first + count; ++c) {
        const std::uint8_t* p = row + static_cast<std::size_t>(plan.nearestCols[static_cast<std::size_t>(c)]) * 4;
        std::uint32_t bgra = 0;
        if constexpr (Filter == 0) {
            bgra = 0xFF000000u | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
        } else {
            const math::Rgb colour{std::int32_t{p[2]} << math::kFractionBits, std::int32_t{p[1]} << math::kFractionBits,
                                   std::int32_t{p[0]} << math::kFractionBits};
            bgra = math::toBgra(math::applyFilter<Filter>(colour));
        }
        std::memcpy(out + c, &bgra, sizeof bgra);
    }
}

// One channel of one column: the cell's corners out of its two pairs, the
// triangle's weights over them, then mid + (v - mid) * steepness, clamped to
// the cell's range. In doubled units so that the middle of the range is exact.
struct Corners {
    std::int32_t p0 = 0;  // top left
    std::int32_t p1 = 0;  // top right
    std::int32_t p2 = 0;  // bottom left
    std::int32_t p3 = 0;  // bottom right
};

[[gnu::always_inline]] inline Corners corners(std::uint32_t top, std::uint32_t bottom) {
    return {static_cast<std::int32_t>(top & 0xFFFFu), static_cast<std::int32_t>(top >> 16),
            static_cast<std::int32_t>(bottom & 0xFFFFu), static_cast<std::int32_t>(bottom >> 16)};
}

// How much closer the main diagonal's corners are than the other's.
[[gnu::always_inline]] inline std::int32_t diagonalLead(const Corners& c) {
    const std::int32_t mainStep = c.p0 - c.p3;
    const std::int32_t antiStep = c.p1 - c.p2;
    return (mainStep < 0 ? -mainStep : mainStep) - (antiStep < 0 ? -antiStep : antiStep);
}

[[gnu::always_inline]] inline std::int32_t edgeChannel(const Corners& c, std::uint32_t range, std::int32_t w0,
                                                       std::int32_t w1, std::int32_t w2, std::int32_t w3,
                                                       std::int32_t steepness) {
    const std::int32_t v = (w0 * c.p0 + w1 * c.p1 + w2 * c.p2 + w3 * c.p3 + (1 << 14)) >> 15;
    const auto lo = static_cast<std::int32_t>(range & 0xFFFFu);
    const auto hi = static_cast<std::int32_t>((range >> 16) & 0x7FFFu);
    const std::int32_t sum = lo + hi;
    const std::int32_t stretched = (sum + (((2 * v - sum) * steepness + 512) >> 10) + 1) >> 1;
    const std::int32_t below = stretched < lo ? lo : stretched;
    return below > hi ? hi : below;
}

[[gnu::always_inline]] inline std::uint32_t rangeOf(const Corners& c) {
    const std::int32_t lo = std::min(std::min(c.p0, c.p1), std::min(c.p2, c.p3));
    const std::int32_t hi = std::max(std::max(c.p0, c.p1), std::max(c.p2, c.p3));
    return static_cast<std::uint32_t>(lo) | (static_cast<std::uint32_t>(hi) << 16);
}

using Pairs = const std::uint32_t* __restrict;

// Every array apart from every other, so that the loop vectorises without
// run-time overlap checks; they are the plan's and the scratch's own rows.
template <int Filter>
[[gnu::always_inline]] inline void edgesLoop(int first, int end, std::int32_t fy, std::int32_t steepness,
                                             const std::int32_t* __restrict weightX, Pairs rTop, Pairs rBottom,
                                             Pairs rRange, Pairs gTop, Pairs gBottom, Pairs gRange, Pairs bTop,
                                             Pairs bBottom, Pairs bRange, std::uint8_t* __restrict bytes) {
    for (int i = first; i < end; ++i) {
        const std::int32_t fx = weightX[i];
        // Main diagonal: upper (fx >= fy) or lower triangle; the other
        // diagonal: the triangle at the top-left corner or the far one.
        const bool main = (rRange[i] & CpuEdgeCells::kMainDiagonal) != 0;
        const bool upper = fx >= fy;
        const bool near = fx + fy <= kWeightOne;
        const std::int32_t w0 = main ? kWeightOne - (upper ? fx : fy) : (near ? kWeightOne - fx - fy : 0);
        const std::int32_t w1 = main ? (upper ? fx - fy : 0) : (near ? fx : kWeightOne - fy);
        const std::int32_t w2 = main ? (upper ? 0 : fy - fx) : (near ? fy : kWeightOne - fx);
        const std::int32_t w3 = main ? (upper ? fy : fx) : (near ? 0 : fx + fy - kWeightOne);
        const math::Rgb colour{edgeChannel(corners(rTop[i], rBottom[i]), rRange[i], w0, w1, w2, w3, steepness),
                               edgeChannel(corners(gTop[i], gBottom[i]), gRange[i], w0, w1, w2, w3, steepness),
                               edgeChannel(corners(bTop[i], bBottom[i]), bRange[i], w0, w1, w2, w3, steepness)};
        const std::uint32_t bgra = math::toBgra(math::applyFilter<Filter>(colour));
        std::memcpy(bytes + static_cast<std::size_t>(i) * 4, &bgra, sizeof bgra);
    }
}

template <int Filter>
[[gnu::always_inline]] inline void edgesRow(const CpuStagePlan& plan, const CpuEdgeCells& cells, std::int32_t fy,
                                            int first, int count, std::uint32_t* out) {
    edgesLoop<Filter>(first, first + count, fy, plan.steepness, plan.cellCols.weight.data(), cells.top[0].data(),
                      cells.bottom[0].data(), cells.range[0].data(), cells.top[1].data(), cells.bottom[1].data(),
                      cells.range[1].data(), cells.top[2].data(), cells.bottom[2].data(), cells.range[2].data(),
                      reinterpret_cast<std::uint8_t*>(out));
}

// Every helper the loop calls is inlined, so no AVX-512 or AVX2 code is
// reachable on a processor without it.
VISTREL_CRISP_CLONES void edgesRowFiltered(const CpuStagePlan& plan, const CpuEdgeCells& cells,
                                                                std::int32_t fy, int first, int count,
                                                                std::uint32_t* out) {
    switch (plan.filter) {
        case 1: return edgesRow<1>(plan, cells, fy, first, count, out);
        case 2: return edgesRow<2>(plan, cells, fy, first, count, out);
        case 3: return edgesRow<3>(plan, cells, fy, first, count, out);
        case 4: return edgesRow<4>(plan, cells, fy, first, count, out);
        default: return edgesRow<0>(plan, cells, fy, first, count, out);
    }
}

// A texel and the one to its right as one word, the left in the low half.
[[gnu::always_inline]] inline std::uint32_t pairOf(std::int16_t left, std::int16_t right) {
    return std::uint32_t{static_cast<std::uint16_t>(left)} | (std::uint32_t{static_cast<std::uint16_t>(right)} << 16);
}

// Source columns [from, to] of a row as pairs with their right-hand
// neighbours; the last column of the source is paired with itself.
VISTREL_CRISP_CLONES void pairRow(
    int from, int to, int width, const std::int16_t* __restrict row, std::uint32_t* __restrict pairs) {
    const int last = std::min(to, width - 2);
    for (int x = from; x <= last; ++x) pairs[x] = pairOf(row[x], row[x + 1]);
    if (to >= width - 1) pairs[width - 1] = pairOf(row[width - 1], row[width - 1]);
}

// Each column's cell pair: its left texel's pair, or, where the cell is one
// texel wide, that texel twice.
void fillPairs(const CpuStagePlan& plan, int first, int end, const std::int16_t* row, std::uint32_t* __restrict rowPairs,
               std::uint32_t* __restrict pairs) {
    pairRow(plan.srcColMin, plan.srcColMax, plan.srcWidth, row, rowPairs);
    const std::int32_t* __restrict lo = plan.cellCols.lo.data();
    for (int i = first; i < end; ++i) pairs[i] = rowPairs[lo[i]];
    for (const std::int32_t c : plan.cellClampedCols) {
        if (c < first || c >= end) continue;
        const std::int16_t texel = row[lo[c]];
        pairs[c] = pairOf(texel, texel);
    }
}

// Each cell's range per channel and its diagonal, once for all the output
// rows that share the pair of source rows.
VISTREL_CRISP_CLONES void fillRanges(
    int first, int end, Pairs rTop, Pairs rBottom, Pairs gTop, Pairs gBottom, Pairs bTop, Pairs bBottom,
    std::uint32_t* __restrict rRange, std::uint32_t* __restrict gRange, std::uint32_t* __restrict bRange) {
    for (int i = first; i < end; ++i) {
        const Corners r = corners(rTop[i], rBottom[i]);
        const Corners g = corners(gTop[i], gBottom[i]);
        const Corners b = corners(bTop[i], bBottom[i]);
        const bool main = diagonalLead(r) + diagonalLead(g) + diagonalLead(b) < 0;
        rRange[i] = rangeOf(r) | (main ? CpuEdgeCells::kMainDiagonal : 0u);
        gRange[i] = rangeOf(g);
        bRange[i] = rangeOf(b);
    }
}

}  // namespace

void fillEdgeCells(const CpuStagePlan& plan, const std::int16_t* const (&top)[3], const std::int16_t* const (&bottom)[3],
                   int first, int count, CpuEdgeCells& cells) {
    for (std::size_t k = 0; k < 3; ++k) {
        fillPairs(plan, first, first + count, top[k], cells.rowPairs.data(), cells.top[k].data());
        fillPairs(plan, first, first + count, bottom[k], cells.rowPairs.data(), cells.bottom[k].data());
    }
    fillRanges(first, first + count, cells.top[0].data(), cells.bottom[0].data(), cells.top[1].data(),
               cells.bottom[1].data(), cells.top[2].data(), cells.bottom[2].data(), cells.range[0].data(),
               cells.range[1].data(), cells.range[2].data());
}

void renderPixels(const CpuStagePlan& plan, const PixelBuffer& source, int sourceRow, int first, int count,
                  std::uint32_t* out) {
    const std::uint8_t* row = source.row(sourceRow);
    switch (plan.filter) {
        case 1: return pixelsRow<1>(plan, row, first, count, out);
        case 2: return pixelsRow<2>(plan, row, first, count, out);
        case 3: return pixelsRow<3>(plan, row, first, count, out);
        case 4: return pixelsRow<4>(plan, row, first, count, out);
        default: return pixelsRow<0>(plan, row, first, count, out);
    }
}

void renderEdges(const CpuStagePlan& plan, const CpuEdgeCells& cells, std::int32_t weightY, int first, int count,
                 std::uint32_t* out) {
    edgesRowFiltered(plan, cells, weightY, first, count, out);
}

}  // namespace vistrel::CpuCrispKernels

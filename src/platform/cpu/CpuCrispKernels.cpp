#include "platform/cpu/CpuCrispKernels.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/cpu/CpuPixelMath.hpp"

namespace vistrel::CpuCrispKernels {

namespace {

namespace math = CpuPixelMath;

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

// One channel of one column: the triangle's weights over the corners, then
// mid + (v - mid) * steepness, clamped to the cell's range. In doubled units
// so that the middle of the range is exact.
[[gnu::always_inline]] inline std::int32_t edgeChannel(std::int32_t p0, std::int32_t p1, std::int32_t p2,
                                                       std::int32_t p3, std::int32_t lo, std::int32_t hi,
                                                       std::int32_t w0, std::int32_t w1, std::int32_t w2,
                                                       std::int32_t w3, std::int32_t steepness) {
    const std::int32_t v = (w0 * p0 + w1 * p1 + w2 * p2 + w3 * p3 + (1 << 14)) >> 15;
    const std::int32_t sum = lo + hi;
    const std::int32_t stretched = (sum + (((2 * v - sum) * steepness + 512) >> 10) + 1) >> 1;
    const std::int32_t below = stretched < lo ? lo : stretched;
    return below > hi ? hi : below;
}

// The rows of one channel: the four corners, the low and the high end.
using Planes = const std::int16_t* __restrict;

// Every array apart from every other, so that the loop vectorises without
// run-time overlap checks; they are the plan's and the scratch's own rows.
template <int Filter>
[[gnu::always_inline]] inline void edgesLoop(int first, int end, std::int32_t fy, std::int32_t steepness,
                                             const std::int32_t* __restrict weightX,
                                             const std::uint8_t* __restrict mainDiagonal, Planes r0, Planes r1,
                                             Planes r2, Planes r3, Planes rLow, Planes rHigh, Planes g0, Planes g1,
                                             Planes g2, Planes g3, Planes gLow, Planes gHigh, Planes b0, Planes b1,
                                             Planes b2, Planes b3, Planes bLow, Planes bHigh,
                                             std::uint8_t* __restrict bytes) {
    for (int i = first; i < end; ++i) {
        const std::int32_t fx = weightX[i];
        // Main diagonal: upper (fx >= fy) or lower triangle; the other
        // diagonal: the triangle at the top-left corner or the far one.
        const bool main = mainDiagonal[i] != 0;
        const bool upper = fx >= fy;
        const bool near = fx + fy <= kWeightOne;
        const std::int32_t w0 = main ? kWeightOne - (upper ? fx : fy) : (near ? kWeightOne - fx - fy : 0);
        const std::int32_t w1 = main ? (upper ? fx - fy : 0) : (near ? fx : kWeightOne - fy);
        const std::int32_t w2 = main ? (upper ? 0 : fy - fx) : (near ? fy : kWeightOne - fx);
        const std::int32_t w3 = main ? (upper ? fy : fx) : (near ? 0 : fx + fy - kWeightOne);
        const math::Rgb colour{
            edgeChannel(r0[i], r1[i], r2[i], r3[i], rLow[i], rHigh[i], w0, w1, w2, w3, steepness),
            edgeChannel(g0[i], g1[i], g2[i], g3[i], gLow[i], gHigh[i], w0, w1, w2, w3, steepness),
            edgeChannel(b0[i], b1[i], b2[i], b3[i], bLow[i], bHigh[i], w0, w1, w2, w3, steepness)};
        const std::uint32_t bgra = math::toBgra(math::applyFilter<Filter>(colour));
        std::memcpy(bytes + static_cast<std::size_t>(i) * 4, &bgra, sizeof bgra);
    }
}

template <int Filter>
[[gnu::always_inline]] inline void edgesRow(const CpuStagePlan& plan, const CpuEdgeCells& cells, std::int32_t fy,
                                            int first, int count, std::uint32_t* out) {
    const auto& c = cells.corner;
    edgesLoop<Filter>(first, first + count, fy, plan.steepness, plan.cellCols.weight.data(),
                      cells.mainDiagonal.data(), c[0][0].data(), c[1][0].data(), c[2][0].data(), c[3][0].data(),
                      cells.low[0].data(), cells.high[0].data(), c[0][1].data(), c[1][1].data(), c[2][1].data(),
                      c[3][1].data(), cells.low[1].data(), cells.high[1].data(), c[0][2].data(), c[1][2].data(),
                      c[2][2].data(), c[3][2].data(), cells.low[2].data(), cells.high[2].data(),
                      reinterpret_cast<std::uint8_t*>(out));
}

// Built for AVX2 beside the baseline, picked when the program loads: the
// loop above vectorises well, and every helper it calls is inlined, so no
// AVX2 code is reachable on a processor without it.
[[gnu::target_clones("avx2", "default")]] void edgesRowFiltered(const CpuStagePlan& plan, const CpuEdgeCells& cells,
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

using Plane = std::int16_t* __restrict;

// Each channel's corners and range, and the distances along both diagonals.
[[gnu::target_clones("avx2", "default")]] void fillCells(
    int first, int end, const std::int32_t* __restrict lo, const std::int32_t* __restrict hi,
    const std::int16_t* const (&top)[3], const std::int16_t* const (&bottom)[3], Plane r0, Plane r1, Plane r2,
    Plane r3, Plane rLow, Plane rHigh, Plane g0, Plane g1, Plane g2, Plane g3, Plane gLow, Plane gHigh, Plane b0,
    Plane b1, Plane b2, Plane b3, Plane bLow, Plane bHigh, std::uint8_t* __restrict mainDiagonal) {
    const std::int16_t* __restrict rt = top[0];
    const std::int16_t* __restrict gt = top[1];
    const std::int16_t* __restrict bt = top[2];
    const std::int16_t* __restrict rb = bottom[0];
    const std::int16_t* __restrict gb = bottom[1];
    const std::int16_t* __restrict bb = bottom[2];
    const auto corners = [](const std::int16_t* __restrict t, const std::int16_t* __restrict b, std::int32_t l,
                            std::int32_t h, std::int16_t* __restrict c0, std::int16_t* __restrict c1,
                            std::int16_t* __restrict c2, std::int16_t* __restrict c3, std::int16_t* __restrict low,
                            std::int16_t* __restrict high, int i) {
        const std::int16_t v0 = t[l];
        const std::int16_t v1 = t[h];
        const std::int16_t v2 = b[l];
        const std::int16_t v3 = b[h];
        c0[i] = v0;
        c1[i] = v1;
        c2[i] = v2;
        c3[i] = v3;
        low[i] = std::min(std::min(v0, v1), std::min(v2, v3));
        high[i] = std::max(std::max(v0, v1), std::max(v2, v3));
        const std::int32_t mainStep = v0 - v3;
        const std::int32_t antiStep = v1 - v2;
        return (mainStep < 0 ? -mainStep : mainStep) - (antiStep < 0 ? -antiStep : antiStep);
    };
    for (int i = first; i < end; ++i) {
        const std::int32_t l = lo[i];
        const std::int32_t h = hi[i];
        // Main-diagonal distance less anti-diagonal distance, summed over the channels.
        const std::int32_t lead = corners(rt, rb, l, h, r0, r1, r2, r3, rLow, rHigh, i) +
                                  corners(gt, gb, l, h, g0, g1, g2, g3, gLow, gHigh, i) +
                                  corners(bt, bb, l, h, b0, b1, b2, b3, bLow, bHigh, i);
        mainDiagonal[i] = lead < 0 ? 1 : 0;
    }
}

}  // namespace

void fillEdgeCells(const CpuStagePlan& plan, const std::int16_t* const (&top)[3], const std::int16_t* const (&bottom)[3],
                   int first, int count, CpuEdgeCells& cells) {
    auto& c = cells.corner;
    fillCells(first, first + count, plan.cellCols.lo.data(), plan.cellCols.hi.data(), top, bottom, c[0][0].data(),
              c[1][0].data(), c[2][0].data(), c[3][0].data(), cells.low[0].data(), cells.high[0].data(),
              c[0][1].data(), c[1][1].data(), c[2][1].data(), c[3][1].data(), cells.low[1].data(),
              cells.high[1].data(), c[0][2].data(), c[1][2].data(), c[2][2].data(), c[3][2].data(),
              cells.low[2].data(), cells.high[2].data(), cells.mainDiagonal.data());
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

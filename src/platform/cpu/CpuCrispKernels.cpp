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
[[gnu::always_inline]] inline std::int32_t edgeChannel(const CpuEdgeCells& cells, std::size_t k, std::size_t i,
                                                       const std::int32_t (&w)[4], std::int32_t steepness) {
    const std::int32_t v = (w[0] * cells.corner[0][k][i] + w[1] * cells.corner[1][k][i] +
                            w[2] * cells.corner[2][k][i] + w[3] * cells.corner[3][k][i] + (1 << 14)) >>
                           15;
    const std::int32_t lo = cells.low[k][i];
    const std::int32_t hi = cells.high[k][i];
    const std::int32_t sum = lo + hi;
    const std::int32_t stretched = sum + (((2 * v - sum) * steepness + 512) >> 10);
    return std::clamp((stretched + 1) >> 1, lo, hi);
}

template <int Filter>
[[gnu::always_inline]] inline void edgesRow(const CpuStagePlan& plan, const CpuEdgeCells& cells, std::int32_t fy,
                                            int first, int count, std::uint32_t* out) {
    const std::int32_t steepness = plan.steepness;
    for (int c = first; c < first + count; ++c) {
        const auto i = static_cast<std::size_t>(c);
        const std::int32_t fx = plan.cellCols.weight[i];
        std::int32_t w[4];
        if (cells.mainDiagonal[i]) {
            const bool upper = fx >= fy;
            w[0] = kWeightOne - (upper ? fx : fy);
            w[1] = upper ? fx - fy : 0;
            w[2] = upper ? 0 : fy - fx;
            w[3] = upper ? fy : fx;
        } else {
            const bool near = fx + fy <= kWeightOne;
            w[0] = near ? kWeightOne - fx - fy : 0;
            w[1] = near ? fx : kWeightOne - fy;
            w[2] = near ? fy : kWeightOne - fx;
            w[3] = near ? 0 : fx + fy - kWeightOne;
        }
        const math::Rgb colour{edgeChannel(cells, 0, i, w, steepness), edgeChannel(cells, 1, i, w, steepness),
                               edgeChannel(cells, 2, i, w, steepness)};
        const std::uint32_t bgra = math::toBgra(math::applyFilter<Filter>(colour));
        std::memcpy(out + c, &bgra, sizeof bgra);
    }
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

}  // namespace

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

#include <cstddef>
#include <cstring>

#include "platform/cpu/CpuPixelMath.hpp"
#include "platform/cpu/CpuStageKernels.hpp"

namespace vistrel::CpuStageKernels {

namespace {

using CpuPixelMath::Rgb;

// The horizontal lerp of one tap out of vertically lerped rows.
inline Rgb tap(const float* const rows[3], const CpuAxisTaps& taps, std::size_t i) {
    const std::size_t lo = static_cast<std::size_t>(taps.lo[i]);
    const float w = taps.weight[i];
    return {CpuPixelMath::lerp(rows[0][lo], rows[0][lo + 1], w), CpuPixelMath::lerp(rows[1][lo], rows[1][lo + 1], w),
            CpuPixelMath::lerp(rows[2][lo], rows[2][lo + 1], w)};
}

template <bool Sharpen, int Filter>
void renderRow(const CpuStagePlan& plan, const CpuRowSources& sources, std::uint32_t* out) {
    const auto& centreRow = sources.rows[CpuStagePlan::centre];
    const int n = plan.insideColumns();
    for (int c = 0; c < n; ++c) {
        const auto i = static_cast<std::size_t>(c);
        Rgb col = tap(centreRow, plan.cols[CpuStagePlan::centre], i);
        if constexpr (Sharpen) {
            const Rgb taps[4] = {tap(centreRow, plan.cols[CpuStagePlan::plus], i),
                                 tap(centreRow, plan.cols[CpuStagePlan::minus], i),
                                 tap(sources.rows[CpuStagePlan::plus], plan.cols[CpuStagePlan::centre], i),
                                 tap(sources.rows[CpuStagePlan::minus], plan.cols[CpuStagePlan::centre], i)};
            col = CpuPixelMath::sharpen(col, taps, plan.amount);
        }
        const std::uint32_t bgra = CpuPixelMath::toBgra(CpuPixelMath::applyFilter<Filter>(col));
        std::memcpy(out + c, &bgra, sizeof bgra);
    }
}

template <bool Sharpen>
void renderRowFiltered(const CpuStagePlan& plan, const CpuRowSources& sources, std::uint32_t* out) {
    switch (plan.filter) {
        case 1: return renderRow<Sharpen, 1>(plan, sources, out);
        case 2: return renderRow<Sharpen, 2>(plan, sources, out);
        case 3: return renderRow<Sharpen, 3>(plan, sources, out);
        case 4: return renderRow<Sharpen, 4>(plan, sources, out);
        default: return renderRow<Sharpen, 0>(plan, sources, out);
    }
}

}  // namespace

void renderRowPortable(const CpuStagePlan& plan, const CpuRowSources& sources, std::uint32_t* out) {
    if (plan.sharpen) {
        renderRowFiltered<true>(plan, sources, out);
    } else {
        renderRowFiltered<false>(plan, sources, out);
    }
}

}  // namespace vistrel::CpuStageKernels

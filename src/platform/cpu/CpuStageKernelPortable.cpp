/*
 * Renders output pixels in scalar fixed-point arithmetic, in two stages. The row steps come first:
 * one lerps two source rows vertically, the other folds the mask's vertical part into the centre
 * row. The column step then reads such rows through the plan's tables, picks the mask and filter
 * variant once per call, and turns each column into one BGRA word. No state is kept between calls.
 */
#include <cstddef>
#include <cstring>

#include "platform/cpu/CpuPixelMath.hpp"
#include "platform/cpu/CpuStageKernels.hpp"

namespace vistrel::CpuStageKernels {

namespace {

namespace math = CpuPixelMath;

// One channel of one column: the centre tap's horizontal lerp out of the
// masked row, less the mask's horizontal taps out of the centre row, clamped.
template <bool Sharpen>
inline std::int32_t channel(const CpuStagePlan& plan, const std::int16_t* masked, const std::int16_t* centre,
                            std::size_t i) {
    const std::size_t lo = static_cast<std::size_t>(plan.centreCols.lo[i]);
    // lo + 1 can equal srcWidth, so the row needs a readable entry there; the plan gives that
    // column weight 0.
    std::int32_t v = math::lerp(masked[lo], masked[lo + 1], plan.centreCols.weight[i]);
    if constexpr (Sharpen) {
        std::int32_t sides = 0;
        for (std::size_t k = 0; k < CpuStagePlan::kSideTexels; ++k) {
            // All four texels are read even at weight 0, and they can run up to srcWidth + 2, so
            // the centre row must be readable that far.
            sides += math::mulhrs(centre[plan.sideTexel[k][i]], plan.sideWeight[k][i]);
        }
        v -= sides;
    }
    return math::clampUnit(v);
}

template <bool Sharpen, int Filter>
void renderColumns(const CpuStagePlan& plan, const CpuRowSources& sources, int first, int count, std::uint32_t* out) {
    for (int c = first; c < first + count; ++c) {
        const auto i = static_cast<std::size_t>(c);
        const math::Rgb col{channel<Sharpen>(plan, sources.masked[0], sources.centre[0], i),
                            channel<Sharpen>(plan, sources.masked[1], sources.centre[1], i),
                            channel<Sharpen>(plan, sources.masked[2], sources.centre[2], i)};
        const std::uint32_t bgra = math::toBgra(math::applyFilter<Filter>(col));
        std::memcpy(out + c, &bgra, sizeof bgra);
    }
}

template <bool Sharpen>
void renderColumnsFiltered(const CpuStagePlan& plan, const CpuRowSources& sources, int first, int count,
                           std::uint32_t* out) {
    // Chosen outside the pixel loop, which then has no filter branch. A value outside 1 to 4 runs
    // as filter 0.
    switch (plan.filter) {
        case 1: return renderColumns<Sharpen, 1>(plan, sources, first, count, out);
        case 2: return renderColumns<Sharpen, 2>(plan, sources, first, count, out);
        case 3: return renderColumns<Sharpen, 3>(plan, sources, first, count, out);
        case 4: return renderColumns<Sharpen, 4>(plan, sources, first, count, out);
        default: return renderColumns<Sharpen, 0>(plan, sources, first, count, out);
    }
}

}  // namespace

void renderColumnsPortable(const CpuStagePlan& plan, const CpuRowSources& sources, int first, int count,
                           std::uint32_t* out) {
    if (plan.sharpen) {
        renderColumnsFiltered<true>(plan, sources, first, count, out);
    } else {
        renderColumnsFiltered<false>(plan, sources, first, count, out);
    }
}

void lerpRowPortable(const std::int16_t* top, const std::int16_t* bottom, std::int16_t weight, int from, int to,
                     std::int16_t* out) {
    // `to` is included, as srcColMax is, unlike the half-open ranges of the column step.
    for (int x = from; x <= to; ++x) out[x] = static_cast<std::int16_t>(math::lerp(top[x], bottom[x], weight));
}

void maskRowPortable(const CpuStagePlan& plan, const std::int16_t* centre, const std::int16_t* above,
                     const std::int16_t* below, std::int16_t* out) {
    // As the vector kernel splits it: the centre's whole part added after the
    // shift, which is exact since it is a multiple of 32768.
    const std::int32_t centreFraction = plan.centreGain - 32768;
    for (int x = plan.srcColMin; x <= plan.srcColMax; ++x) {
        const std::int32_t sides = std::int32_t{above[x]} + below[x];
        // With amount 1, centreFraction is 32768 and sideGain 8192: a flat area of 1000 gives 1000
        // + (1000 - 500) = 1500, and channel takes the other 500 off with the horizontal taps.
        // Adding 1 << 14 makes the shift round to nearest.
        out[x] = static_cast<std::int16_t>(centre[x] +
                                           ((centre[x] * centreFraction - sides * plan.sideGain + (1 << 14)) >> 15));
    }
}

}  // namespace vistrel::CpuStageKernels

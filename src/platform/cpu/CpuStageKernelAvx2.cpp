// Built with -mavx2 and only called after the processor said it has it.
// Every step is the 16-bit fixed-point arithmetic of CpuPixelMath, sixteen
// columns at a time: two groups of eight, one per 128-bit lane.
#include "platform/cpu/CpuStageKernels.hpp"

#if defined(VISTREL_CPU_HAS_AVX2_KERNEL) && defined(__AVX2__)

#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/cpu/CpuPixelMath.hpp"

namespace vistrel::CpuStageKernels {

namespace {

namespace math = CpuPixelMath;

struct Rgb16 {
    __m256i r;
    __m256i g;
    __m256i b;
};

// Keeps the low 16 bits, so 0xFF00 passes through as a bit pattern although it is negative as a
// signed value.
inline __m256i splat(std::int32_t v) { return _mm256_set1_epi16(static_cast<std::int16_t>(v)); }

// Eight 16-bit values from each of two places, one per lane.
inline __m256i loadPair(const std::int16_t* low, const std::int16_t* high) {
    // The byte shuffle used later cannot move data across 128-bit lanes, so each group of eight
    // needs its own load in its own lane.
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(low));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(high));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1);
}

// The comparisons are signed, so undershoot from the mask becomes 0 instead of wrapping to a
// bright value.
inline __m256i clampUnit(__m256i v) {
    return _mm256_max_epi16(_mm256_min_epi16(v, splat(math::kOne)), _mm256_setzero_si256());
}

// Where the two groups' taps are read from, and how each column picks its own.
struct PairTaps {
    // Each base is the source column where a group's load begins; the shuffle then picks entries
    // within the eight loaded. The side members are filled only when sharpening, and channel reads
    // them only then.
    std::int32_t centreBase[2];
    std::int32_t sideBase[2];
    __m256i centreShuffle;
    __m256i sideShuffle;
    __m256i centreWeight;
    __m256i sideWeight[CpuStagePlan::kSideTexels];
};

// Gathers the tables for `group` and the one after it, so both must exist and fit. Weights are
// stored per column, hence the start at group * kGroup: group 2 reads the weights of columns 16 to
// 31.
template <bool Sharpen>
[[gnu::always_inline]] inline PairTaps pairTaps(const CpuStagePlan& plan, int group) {
    const auto g = static_cast<std::size_t>(group);
    const std::size_t first = g * CpuStagePlan::kGroup;
    PairTaps t;
    t.centreBase[0] = plan.centreBase[g];
    t.centreBase[1] = plan.centreBase[g + 1];
    // _mm256_loadu2_m128i takes the high half first, so group g + 1 comes before group g here.
    t.centreShuffle = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(plan.centreShuffle[g + 1].data()),
                                          reinterpret_cast<const __m128i*>(plan.centreShuffle[g].data()));
    t.centreWeight = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(plan.centreCols.weight.data() + first));
    if constexpr (Sharpen) {
        t.sideBase[0] = plan.sideBase[g];
        t.sideBase[1] = plan.sideBase[g + 1];
        t.sideShuffle = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(plan.sideShuffle[g + 1].data()),
                                            reinterpret_cast<const __m128i*>(plan.sideShuffle[g].data()));
        for (std::size_t k = 0; k < CpuStagePlan::kSideTexels; ++k) {
            t.sideWeight[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(plan.sideWeight[k].data() + first));
        }
    }
    return t;
}

// Computes one colour channel for sixteen columns: a lerp between two neighbouring entries of
// `masked`, less the weighted side texels when sharpening. The right-hand neighbour is the same
// load moved on by one entry, so one shuffle serves both.
template <bool Sharpen>
[[gnu::always_inline]] inline __m256i channel(const PairTaps& t, const std::int16_t* masked, const std::int16_t* centre) {
    const __m256i a = _mm256_shuffle_epi8(loadPair(masked + t.centreBase[0], masked + t.centreBase[1]), t.centreShuffle);
    const __m256i b =
        _mm256_shuffle_epi8(loadPair(masked + t.centreBase[0] + 1, masked + t.centreBase[1] + 1), t.centreShuffle);
    // mulhrs gives (x * w + 16384) >> 15, so a weight of 16384 is one half: from 100 to 300 the
    // step is 100 and the result 200.
    __m256i v = _mm256_add_epi16(a, _mm256_mulhrs_epi16(_mm256_sub_epi16(b, a), t.centreWeight));
    if constexpr (Sharpen) {
        // The side texels come from `centre`, because `masked` already holds the vertical part of
        // the mask and would apply it a second time.
        __m256i sides = _mm256_setzero_si256();
        for (int k = 0; k < CpuStagePlan::kSideTexels; ++k) {
            const __m256i texel =
                _mm256_shuffle_epi8(loadPair(centre + t.sideBase[0] + k, centre + t.sideBase[1] + k), t.sideShuffle);
            sides = _mm256_add_epi16(sides, _mm256_mulhrs_epi16(texel, t.sideWeight[k]));
        }
        v = _mm256_sub_epi16(v, sides);
    }
    // Clamping here keeps one - c in applyFilter between 0 and one.
    return clampUnit(v);
}

inline __m256i dotLuma(__m256i r, __m256i g, __m256i b) {
    return _mm256_add_epi16(_mm256_add_epi16(_mm256_mulhrs_epi16(r, splat(math::kLumaRed)),
                                             _mm256_mulhrs_epi16(g, splat(math::kLumaGreen))),
                            _mm256_mulhrs_epi16(b, splat(math::kLumaBlue)));
}

// Scales the distance from the middle by 1 + kContrastExtra. A 16-bit mulhrs factor stays below 1,
// so the whole part is added as d itself; the middle value stays where it is.
inline __m256i stretchContrast(__m256i lum) {
    const __m256i d = _mm256_sub_epi16(lum, splat(math::kHalf));
    return clampUnit(
        _mm256_add_epi16(_mm256_add_epi16(d, _mm256_mulhrs_epi16(d, splat(math::kContrastExtra))), splat(math::kHalf)));
}

// The filter is a template argument, so the choice costs nothing per pixel. Other numbers than 1
// to 4 return the colour unchanged.
template <int Filter>
inline Rgb16 applyFilter(Rgb16 c) {
    const __m256i one = splat(math::kOne);
    if constexpr (Filter == 1) {
        return {_mm256_sub_epi16(one, c.r), _mm256_sub_epi16(one, c.g), _mm256_sub_epi16(one, c.b)};
    } else if constexpr (Filter == 2) {
        // Luma is taken from the inverted colour, so dark source pixels come out bright; filter 3
        // does the same without the contrast stretch, and filter 4 stretches without inverting.
        const __m256i lum =
            stretchContrast(dotLuma(_mm256_sub_epi16(one, c.r), _mm256_sub_epi16(one, c.g), _mm256_sub_epi16(one, c.b)));
        return {lum, _mm256_mulhrs_epi16(lum, splat(math::kYellowGreen)), _mm256_setzero_si256()};
    } else if constexpr (Filter == 3) {
        const __m256i lum = dotLuma(_mm256_sub_epi16(one, c.r), _mm256_sub_epi16(one, c.g), _mm256_sub_epi16(one, c.b));
        return {lum, _mm256_mulhrs_epi16(lum, splat(math::kAmberGreen)), _mm256_setzero_si256()};
    } else if constexpr (Filter == 4) {
        const __m256i lum = stretchContrast(dotLuma(c.r, c.g, c.b));
        return {lum, lum, lum};
    } else {
        return c;
    }
}

// Adds half a unit before the shift, so it rounds to nearest. The clamp keeps the value
// non-negative, as the logical shift needs.
inline __m256i toByte(__m256i v) {
    return _mm256_srli_epi16(_mm256_add_epi16(clampUnit(v), splat(1 << (math::kFractionBits - 1))),
                             math::kFractionBits);
}

// Columns [skip, skip + count) of the sixteen as BGRA words, in column order.
inline void storeBgra(Rgb16 c, std::uint32_t* out, int skip, int count) {
    // Blue 1, green 2, red 3 make the halves 0x0201 and 0xFF03, which interleave to the word
    // 0xFF030201.
    const __m256i blueGreen = _mm256_or_si256(toByte(c.b), _mm256_slli_epi16(toByte(c.g), 8));
    const __m256i redAlpha = _mm256_or_si256(toByte(c.r), splat(0xFF00));
    const __m256i low = _mm256_unpacklo_epi16(blueGreen, redAlpha);   // columns 0-3 | 8-11
    const __m256i high = _mm256_unpackhi_epi16(blueGreen, redAlpha);  // columns 4-7 | 12-15
    // Unpacking works within each lane and leaves the columns out of order. 0x20 joins the two low
    // lanes into columns 0-7, and 0x31 the two high lanes into 8-15.
    const __m256i first = _mm256_permute2x128_si256(low, high, 0x20);
    const __m256i second = _mm256_permute2x128_si256(low, high, 0x31);
    if (skip == 0 && count == 2 * CpuStagePlan::kGroup) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), first);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + CpuStagePlan::kGroup), second);
        return;
    }
    // A partial group goes through a local array, since a full store would overwrite pixels
    // outside the requested columns.
    alignas(32) std::uint32_t all[2 * CpuStagePlan::kGroup];
    _mm256_store_si256(reinterpret_cast<__m256i*>(all), first);
    _mm256_store_si256(reinterpret_cast<__m256i*>(all + CpuStagePlan::kGroup), second);
    std::memcpy(out, all + skip, static_cast<std::size_t>(count) * sizeof(std::uint32_t));
}

// `first` and the index into `out` both count from the plan's first inside column. Pairs start at
// multiples of 16 to match the group tables: columns 20 to 49 run as [20, 32), [32, 48) and [48,
// 50).
template <bool Sharpen, int Filter>
void renderColumns(const CpuStagePlan& plan, const CpuRowSources& sources, int first, int count, std::uint32_t* out) {
    constexpr int kPair = 2 * CpuStagePlan::kGroup;
    const int end = std::min(first + count, plan.insideColumns());
    for (int pairStart = first / kPair * kPair; pairStart < end; pairStart += kPair) {
        const int from = std::max(first, pairStart);
        const int to = std::min(end, pairStart + kPair);
        const auto g = static_cast<std::size_t>(pairStart / CpuStagePlan::kGroup);
        // The second group is looked up even when no column reaches it: with 20 inside columns,
        // the pair at 16 reads groups 2 and 3. One group that does not fit sends the whole pair to
        // the portable kernel.
        if (plan.groupFits[g] == 0 || plan.groupFits[g + 1] == 0) {
            renderColumnsPortable(plan, sources, from, to - from, out);
            continue;
        }
        const PairTaps taps = pairTaps<Sharpen>(plan, static_cast<int>(g));
        const Rgb16 col{channel<Sharpen>(taps, sources.masked[0], sources.centre[0]),
                        channel<Sharpen>(taps, sources.masked[1], sources.centre[1]),
                        channel<Sharpen>(taps, sources.masked[2], sources.centre[2])};
        // For columns [20, 32) of the pair at 16, this skips 4 and stores 12.
        storeBgra(applyFilter<Filter>(col), out + from, from - pairStart, to - from);
    }
}

template <bool Sharpen>
void renderColumnsFiltered(const CpuStagePlan& plan, const CpuRowSources& sources, int first, int count,
                           std::uint32_t* out) {
    // Chosen once per call, outside the column loop.
    switch (plan.filter) {
        case 1: return renderColumns<Sharpen, 1>(plan, sources, first, count, out);
        case 2: return renderColumns<Sharpen, 2>(plan, sources, first, count, out);
        case 3: return renderColumns<Sharpen, 3>(plan, sources, first, count, out);
        case 4: return renderColumns<Sharpen, 4>(plan, sources, first, count, out);
        default: return renderColumns<Sharpen, 0>(plan, sources, first, count, out);
    }
}

}  // namespace

// `to` is inclusive, and the loop works in whole sixteens: from 0 to 20 it reads and writes
// entries 0 to 31. All three rows therefore need up to 15 entries of room after `to`.
void lerpRowAvx2(const std::int16_t* top, const std::int16_t* bottom, std::int16_t weight, int from, int to,
                 std::int16_t* out) {
    const __m256i w = _mm256_set1_epi16(weight);
    for (int x = from; x <= to; x += 16) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + x));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + x));
        const __m256i v = _mm256_add_epi16(a, _mm256_mulhrs_epi16(_mm256_sub_epi16(b, a), w));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), v);
    }
}

void maskRowAvx2(const CpuStagePlan& plan, const std::int16_t* centre, const std::int16_t* above,
                 const std::int16_t* below, std::int16_t* out) {
    // Pairs (centre, above + below) times (centreGain - 32768, -sideGain);
    // the centre's whole part is added back after the shift.
    const __m256i gains = _mm256_set1_epi32(static_cast<std::int32_t>(
        (static_cast<std::uint32_t>(static_cast<std::uint16_t>(-plan.sideGain)) << 16) |
        static_cast<std::uint16_t>(plan.centreGain - 32768)));
    // Half of the 15-bit shift below, for rounding. With centreGain 49152, sideGain 4096 and all
    // three rows at 1000, the sum is 16384000 - 8192000, the correction 250 and the result 1250.
    const __m256i round = _mm256_set1_epi32(1 << 14);
    for (int x = plan.srcColMin; x <= plan.srcColMax; x += 16) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(centre + x));
        // This addition wraps, so above + below has to fit a signed 16-bit value.
        const __m256i sides = _mm256_add_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(above + x)),
                                               _mm256_loadu_si256(reinterpret_cast<const __m256i*>(below + x)));
        const __m256i low = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(c, sides), gains), round), 15);
        const __m256i high = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(c, sides), gains), round), 15);
        // packs undoes the per-lane order of the two unpacks, so each result lands in its own
        // column. It saturates the correction only; the final addition wraps.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_add_epi16(c, _mm256_packs_epi32(low, high)));
    }
}

void renderColumnsAvx2(const CpuStagePlan& plan, const CpuRowSources& sources, int first, int count,
                       std::uint32_t* out) {
    // Resolved once per call; without sharpening the plan's side tables are not read by the vector
    // code.
    if (plan.sharpen) {
        renderColumnsFiltered<true>(plan, sources, first, count, out);
    } else {
        renderColumnsFiltered<false>(plan, sources, first, count, out);
    }
}

}  // namespace vistrel::CpuStageKernels

#endif

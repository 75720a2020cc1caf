// Built with -mavx2 -mfma and only called after the processor said it has
// them. Contraction stays off (see CMakeLists.txt): every multiply and add
// below rounds on its own, as in the program, the reference and the
// portable kernel.
#include "platform/cpu/CpuStageKernels.hpp"

#if defined(VISTREL_CPU_HAS_AVX2_KERNEL) && defined(__AVX2__)

#include <immintrin.h>

#include <cstddef>
#include <cstring>

namespace vistrel::CpuStageKernels {

namespace {

struct Rgb8 {
    __m256 r;
    __m256 g;
    __m256 b;
};

inline __m256 lerp(__m256 a, __m256 b, __m256 t) { return _mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(b, a), t)); }

inline __m256 clamp01(__m256 v) { return _mm256_max_ps(_mm256_min_ps(v, _mm256_set1_ps(1.0f)), _mm256_setzero_ps()); }

// Horizontal lerps of eight output columns out of vertically lerped rows.
// Where the group's texels lie within eight of each other (every group
// when magnifying), two unaligned loads and a permutation fetch them;
// otherwise they are gathered.
inline Rgb8 tap(const float* const rows[3], const CpuStagePlan& plan, int set, int group) {
    const auto offset = static_cast<std::size_t>(group) * CpuStagePlan::kGroup;
    const auto g = static_cast<std::size_t>(group);
    const __m256 w = _mm256_loadu_ps(plan.cols[set].weight.data() + offset);
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(plan.cols[set].lo.data() + offset));
    __m256 channel[3];
    if (plan.groupFits[set][g] != 0) {
        const int base = plan.groupBase[set][g];
        const __m256i index = _mm256_sub_epi32(lo, _mm256_set1_epi32(base));
        for (int k = 0; k < 3; ++k) {
            const float* row = rows[k] + base;
            const __m256 a = _mm256_permutevar8x32_ps(_mm256_loadu_ps(row), index);
            const __m256 b = _mm256_permutevar8x32_ps(_mm256_loadu_ps(row + 1), index);
            channel[k] = lerp(a, b, w);
        }
    } else {
        for (int k = 0; k < 3; ++k) {
            const __m256 a = _mm256_i32gather_ps(rows[k], lo, 4);
            const __m256 b = _mm256_i32gather_ps(rows[k] + 1, lo, 4);
            channel[k] = lerp(a, b, w);
        }
    }
    return {channel[0], channel[1], channel[2]};
}

inline __m256 sharpenChannel(__m256 c, __m256 t0, __m256 t1, __m256 t2, __m256 t3, __m256 amount) {
    const __m256 sum = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(t0, t1), t2), t3);
    const __m256 blur = _mm256_mul_ps(_mm256_set1_ps(0.25f), sum);
    return clamp01(_mm256_add_ps(c, _mm256_mul_ps(_mm256_sub_ps(c, blur), amount)));
}

inline __m256 dotLuma(__m256 r, __m256 g, __m256 b) {
    return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(r, _mm256_set1_ps(0.30f)), _mm256_mul_ps(g, _mm256_set1_ps(0.59f))),
                         _mm256_mul_ps(b, _mm256_set1_ps(0.11f)));
}

inline __m256 stretchContrast(__m256 lum) {
    const __m256 half = _mm256_set1_ps(0.5f);
    return clamp01(_mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(lum, half), _mm256_set1_ps(1.35f)), half));
}

template <int Filter>
inline Rgb8 applyFilter(Rgb8 c) {
    const __m256 one = _mm256_set1_ps(1.0f);
    if constexpr (Filter == 1) {
        return {_mm256_sub_ps(one, c.r), _mm256_sub_ps(one, c.g), _mm256_sub_ps(one, c.b)};
    } else if constexpr (Filter == 2) {
        const __m256 lum =
            stretchContrast(dotLuma(_mm256_sub_ps(one, c.r), _mm256_sub_ps(one, c.g), _mm256_sub_ps(one, c.b)));
        return {lum, _mm256_mul_ps(lum, _mm256_set1_ps(0.92f)), _mm256_setzero_ps()};
    } else if constexpr (Filter == 3) {
        const __m256 lum = dotLuma(_mm256_sub_ps(one, c.r), _mm256_sub_ps(one, c.g), _mm256_sub_ps(one, c.b));
        return {lum, _mm256_mul_ps(lum, _mm256_set1_ps(0.60f)), _mm256_setzero_ps()};
    } else if constexpr (Filter == 4) {
        const __m256 lum = stretchContrast(dotLuma(c.r, c.g, c.b));
        return {lum, lum, lum};
    } else {
        return c;
    }
}

// clamp(v, 0, 1) * 255 rounded half away from zero, as lround does: the
// fraction x - floor(x) is exact, so the comparison with 0.5 is too.
inline __m256i toByte(__m256 v) {
    const __m256 x = _mm256_mul_ps(clamp01(v), _mm256_set1_ps(255.0f));
    const __m256 down = _mm256_floor_ps(x);
    const __m256 up = _mm256_and_ps(_mm256_cmp_ps(_mm256_sub_ps(x, down), _mm256_set1_ps(0.5f), _CMP_GE_OQ),
                                    _mm256_set1_ps(1.0f));
    return _mm256_cvttps_epi32(_mm256_add_ps(down, up));
}

inline __m256i toBgra(Rgb8 c) {
    const __m256i r = _mm256_slli_epi32(toByte(c.r), 16);
    const __m256i g = _mm256_slli_epi32(toByte(c.g), 8);
    const __m256i b = toByte(c.b);
    return _mm256_or_si256(_mm256_or_si256(r, g), _mm256_or_si256(b, _mm256_set1_epi32(static_cast<int>(0xFF000000u))));
}

template <bool Sharpen, int Filter>
void renderRow(const CpuStagePlan& plan, const CpuRowSources& sources, std::uint32_t* out) {
    const auto& centreRow = sources.rows[CpuStagePlan::centre];
    const int n = plan.insideColumns();
    const __m256 amount = _mm256_set1_ps(plan.amount);
    for (int group = 0; group < plan.groups(); ++group) {
        Rgb8 col = tap(centreRow, plan, CpuStagePlan::centre, group);
        if constexpr (Sharpen) {
            const Rgb8 px = tap(centreRow, plan, CpuStagePlan::plus, group);
            const Rgb8 mx = tap(centreRow, plan, CpuStagePlan::minus, group);
            const Rgb8 py = tap(sources.rows[CpuStagePlan::plus], plan, CpuStagePlan::centre, group);
            const Rgb8 my = tap(sources.rows[CpuStagePlan::minus], plan, CpuStagePlan::centre, group);
            col = {sharpenChannel(col.r, px.r, mx.r, py.r, my.r, amount),
                   sharpenChannel(col.g, px.g, mx.g, py.g, my.g, amount),
                   sharpenChannel(col.b, px.b, mx.b, py.b, my.b, amount)};
        }
        const __m256i bgra = toBgra(applyFilter<Filter>(col));
        const int first = group * CpuStagePlan::kGroup;
        if (n - first >= CpuStagePlan::kGroup) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + first), bgra);
        } else {
            alignas(32) std::uint32_t tail[CpuStagePlan::kGroup];
            _mm256_store_si256(reinterpret_cast<__m256i*>(tail), bgra);
            std::memcpy(out + first, tail, static_cast<std::size_t>(n - first) * sizeof(std::uint32_t));
        }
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

void renderRowAvx2(const CpuStagePlan& plan, const CpuRowSources& sources, std::uint32_t* out) {
    if (plan.sharpen) {
        renderRowFiltered<true>(plan, sources, out);
    } else {
        renderRowFiltered<false>(plan, sources, out);
    }
}

}  // namespace vistrel::CpuStageKernels

#endif

#pragma once

#include <algorithm>
#include <cstdint>

// The fixed-point arithmetic of the CPU executor, one value at a time, for
// the portable kernel and the tables. A channel value v in [0, 1] is held as
// v * kOne in 16 bits (a byte shifted left by kFractionBits), and weights and
// coefficients below 1 as multiples of 1/32768. Every product is rounded as
// the vector instruction the AVX2 kernel uses rounds it (mulhrs), so the two
// kernels give the same bytes; the rounding steps stay far below the
// 1/255 the results may differ from the floating-point program.
namespace vistrel::CpuPixelMath {

constexpr int kFractionBits = 6;
constexpr std::int32_t kOne = 255 << kFractionBits;
constexpr std::int32_t kHalf = kOne / 2;

// A coefficient in [0, 1) as a multiple of 1/32768, rounded.
constexpr std::int16_t q15(double c) {
    const double scaled = c * 32768.0 + 0.5;
    return static_cast<std::int16_t>(std::clamp(scaled, 0.0, 32767.0));
}

// (a * b) / 32768 rounded half up, as the vector multiply-high-round does.
// The products stay in range: the kernels never multiply -32768 by itself.
inline std::int32_t mulhrs(std::int32_t a, std::int32_t b) { return (a * b + (1 << 14)) >> 15; }

inline std::int32_t lerp(std::int32_t a, std::int32_t b, std::int32_t weight) { return a + mulhrs(b - a, weight); }

inline std::int32_t clampUnit(std::int32_t v) { return std::clamp(v, std::int32_t{0}, kOne); }

struct Rgb {
    std::int32_t r = 0;
    std::int32_t g = 0;
    std::int32_t b = 0;
};

// The coefficients of the filters' luminance and tints.
inline constexpr std::int16_t kLumaRed = q15(0.30);
inline constexpr std::int16_t kLumaGreen = q15(0.59);
inline constexpr std::int16_t kLumaBlue = q15(0.11);
inline constexpr std::int16_t kContrastExtra = q15(0.35);  // the stretch is 1.35 = 1 + 0.35
inline constexpr std::int16_t kYellowGreen = q15(0.92);
inline constexpr std::int16_t kAmberGreen = q15(0.60);

inline std::int32_t dotLuma(std::int32_t r, std::int32_t g, std::int32_t b) {
    return mulhrs(r, kLumaRed) + mulhrs(g, kLumaGreen) + mulhrs(b, kLumaBlue);
}

inline std::int32_t stretchContrast(std::int32_t lum) {
    const std::int32_t d = lum - kHalf;
    return clampUnit(d + mulhrs(d, kContrastExtra) + kHalf);
}

// The five filters on a clamped colour; results may pass kOne by a rounding
// step and are clamped when turned into bytes.
template <int Filter>
inline Rgb applyFilter(Rgb c) {
    if constexpr (Filter == 1) {
        return {kOne - c.r, kOne - c.g, kOne - c.b};
    } else if constexpr (Filter == 2) {
        const std::int32_t lum = stretchContrast(dotLuma(kOne - c.r, kOne - c.g, kOne - c.b));
        return {lum, mulhrs(lum, kYellowGreen), 0};
    } else if constexpr (Filter == 3) {
        const std::int32_t lum = dotLuma(kOne - c.r, kOne - c.g, kOne - c.b);
        return {lum, mulhrs(lum, kAmberGreen), 0};
    } else if constexpr (Filter == 4) {
        const std::int32_t lum = stretchContrast(dotLuma(c.r, c.g, c.b));
        return {lum, lum, lum};
    } else {
        return c;
    }
}

// A value to its byte, rounding half up: v * 255 / kOne == v / 64.
inline std::uint32_t toByte(std::int32_t v) {
    return static_cast<std::uint32_t>((clampUnit(v) + (1 << (kFractionBits - 1))) >> kFractionBits);
}

inline std::uint32_t toBgra(Rgb c) { return 0xFF000000u | (toByte(c.r) << 16) | (toByte(c.g) << 8) | toByte(c.b); }

}  // namespace vistrel::CpuPixelMath

#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

// The per-pixel steps of the stage program after sampling, in the program's
// order of operations, for the portable kernel. The vector kernel performs
// the same operations in the same order.
namespace vistrel::CpuPixelMath {

struct Rgb {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
};

inline float lerp(float a, float b, float t) { return a + (b - a) * t; }

inline float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

inline float dotLuma(float r, float g, float b) { return r * 0.30f + g * 0.59f + b * 0.11f; }

inline float stretchContrast(float lum) { return clamp01((lum - 0.5f) * 1.35f + 0.5f); }

// The unsharp mask; the taps are +x, -x, +y, -y, summed in that order.
inline Rgb sharpen(Rgb c, const Rgb taps[4], float amount) {
    const float br = 0.25f * (taps[0].r + taps[1].r + taps[2].r + taps[3].r);
    const float bg = 0.25f * (taps[0].g + taps[1].g + taps[2].g + taps[3].g);
    const float bb = 0.25f * (taps[0].b + taps[1].b + taps[2].b + taps[3].b);
    return {clamp01(c.r + (c.r - br) * amount), clamp01(c.g + (c.g - bg) * amount),
            clamp01(c.b + (c.b - bb) * amount)};
}

template <int Filter>
inline Rgb applyFilter(Rgb c) {
    if constexpr (Filter == 1) {
        return {1.0f - c.r, 1.0f - c.g, 1.0f - c.b};
    } else if constexpr (Filter == 2) {
        const float lum = stretchContrast(dotLuma(1.0f - c.r, 1.0f - c.g, 1.0f - c.b));
        return {lum, lum * 0.92f, 0.0f};
    } else if constexpr (Filter == 3) {
        const float lum = dotLuma(1.0f - c.r, 1.0f - c.g, 1.0f - c.b);
        return {lum, lum * 0.60f, 0.0f};
    } else if constexpr (Filter == 4) {
        const float lum = stretchContrast(dotLuma(c.r, c.g, c.b));
        return {lum, lum, lum};
    } else {
        return c;
    }
}

// Rounds half away from zero, as the reference's lround does. x is never
// negative, so truncation is floor and x - floor(x) is exact; unlike a
// library call this stays inline and vectorises.
inline std::uint32_t toByte(float v) {
    const float x = clamp01(v) * 255.0f;
    const auto down = static_cast<std::uint32_t>(x);
    return down + (x - static_cast<float>(down) >= 0.5f ? 1u : 0u);
}

inline std::uint32_t toBgra(Rgb c) { return 0xFF000000u | (toByte(c.r) << 16) | (toByte(c.g) << 8) | toByte(c.b); }

}  // namespace vistrel::CpuPixelMath

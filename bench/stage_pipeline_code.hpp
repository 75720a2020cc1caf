// How the whole-pipeline benchmark's source window shows which repaint is on
// screen, shared by the window that paints it and the sampler that reads it
// back from any magnifier's picture.
//
// A row of four flat squares sits just above the window's middle: a magenta
// marker, then the repaint's number modulo 2^18 as two 9-bit digits, then a
// 9-bit check of the two. A digit is three 3-bit channel levels spaced 32
// apart, so the smoothing and sharpening of a magnifier (which leave the
// inside of a flat square alone) cannot move a channel into the next level,
// and a read that mixes two repaints fails the check.
#pragma once

#include <cstdint>
#include <optional>

namespace stage_pipeline {

// The source window and where its squares are, in window pixels.
constexpr int kWidth = 1280;
constexpr int kHeight = 800;
constexpr int kSquare = 32;
constexpr int kPitch = 64;            // left edge to left edge
constexpr int kSquaresLeft = 528;     // the row is centred on the window's middle
constexpr int kSquaresTop = 288;      // 80 px above the middle, where a pointer rests
constexpr int kSquareCount = 4;
// The moving band stays below the squares; the plain row between them is
// where the sampler measures how much of the window a magnifier shows.
constexpr int kBandTop = 360;
constexpr int kPlainRow = 340;
constexpr std::uint32_t kMarker = 0xFF00FF;
constexpr std::uint32_t kBand = 0xF0C020;
constexpr std::uint32_t kCodeModulo = 1u << 18;

// The background's colour for a repaint: it changes every repaint, so the
// whole window is damaged each time.
constexpr std::uint32_t backgroundFor(std::uint32_t frame) { return 0x203040 + (frame % 64) * 0x010101; }

constexpr std::uint32_t levelOf(std::uint32_t bits) { return 16 + 32 * bits; }

constexpr std::uint32_t digitColour(std::uint32_t digit) {
    return levelOf((digit >> 6) & 7) << 16 | levelOf((digit >> 3) & 7) << 8 | levelOf(digit & 7);
}

constexpr std::uint32_t checkOf(std::uint32_t low, std::uint32_t high) { return (low * 5 + high * 3 + 0xAB) & 0x1FF; }

// The colours of the four squares for a repaint, left to right.
struct Squares {
    std::uint32_t colour[kSquareCount] = {};
};
constexpr Squares squaresFor(std::uint32_t frame) {
    const std::uint32_t code = frame % kCodeModulo;
    const std::uint32_t low = code & 0x1FF, high = code >> 9;
    return Squares{{kMarker, digitColour(low), digitColour(high), digitColour(checkOf(low, high))}};
}

// One channel back to its 3-bit level, when it is close enough to one.
inline std::optional<std::uint32_t> levelBits(int channel) {
    for (std::uint32_t bits = 0; bits < 8; ++bits) {
        const int d = channel - static_cast<int>(levelOf(bits));
        if (d >= -10 && d <= 10) return bits;
    }
    return std::nullopt;
}

inline std::optional<std::uint32_t> digitOf(std::uint32_t rgb) {
    const auto r = levelBits(static_cast<int>(rgb >> 16 & 0xFF));
    const auto g = levelBits(static_cast<int>(rgb >> 8 & 0xFF));
    const auto b = levelBits(static_cast<int>(rgb & 0xFF));
    if (!r || !g || !b) return std::nullopt;
    return *r << 6 | *g << 3 | *b;
}

inline bool near(std::uint32_t a, std::uint32_t b, int tolerance) {
    for (int shift = 0; shift <= 16; shift += 8) {
        const int d = static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF);
        if (d < -tolerance || d > tolerance) return false;
    }
    return true;
}

// The repaint number (modulo kCodeModulo) the four squares' centres show, or
// nothing when they are not the squares or mix two repaints.
inline std::optional<std::uint32_t> decode(const std::uint32_t (&centres)[kSquareCount]) {
    if (!near(centres[0], kMarker, 24)) return std::nullopt;
    const auto low = digitOf(centres[1]), high = digitOf(centres[2]), check = digitOf(centres[3]);
    if (!low || !high || !check || *check != checkOf(*low, *high)) return std::nullopt;
    return *high << 9 | *low;
}

}  // namespace stage_pipeline

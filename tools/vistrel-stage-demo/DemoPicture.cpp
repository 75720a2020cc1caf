#include "DemoPicture.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace vistrel::DemoPicture {

namespace {

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
};

constexpr double kPi = 3.14159265358979323846;

void put(PixelBuffer& image, int x, int y, Rgb c) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
    std::uint8_t* p = image.row(y) + static_cast<std::size_t>(x) * 4;
    p[0] = static_cast<std::uint8_t>(std::clamp(c.b, 0, 255));
    p[1] = static_cast<std::uint8_t>(std::clamp(c.g, 0, 255));
    p[2] = static_cast<std::uint8_t>(std::clamp(c.r, 0, 255));
    p[3] = 255;
}

void fillRect(PixelBuffer& image, int x0, int y0, int w, int h, Rgb c) {
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) put(image, x, y, c);
}

// A 4 x 6 pseudo-glyph picked from a small hash, one pixel strokes: reads as
// tiny text at 1x and shows what the unsharp mask does to thin strokes.
void glyph(PixelBuffer& image, int x0, int y0, unsigned seed, Rgb ink) {
    const unsigned h = (seed * 2654435761u) >> 7;
    if (h & 1) fillRect(image, x0, y0, 1, 6, ink);        // left stem
    if (h & 2) fillRect(image, x0 + 3, y0, 1, 6, ink);    // right stem
    if (h & 4) fillRect(image, x0, y0, 4, 1, ink);        // top bar
    if (h & 8) fillRect(image, x0, y0 + 2, 4, 1, ink);    // middle bar
    if (h & 16) fillRect(image, x0, y0 + 5, 4, 1, ink);   // base
    if ((h & 3) == 0) fillRect(image, x0 + 1, y0, 2, 6, ink);  // never blank
}

void textLine(PixelBuffer& image, int x0, int y0, int glyphs, unsigned seed, Rgb ink) {
    int x = x0;
    for (int i = 0; i < glyphs; ++i) {
        if ((seed + i * 7) % 6 == 5) {
            x += 4;  // word gap
            continue;
        }
        glyph(image, x, y0, seed * 31 + i, ink);
        x += 6;
    }
}

void knob(PixelBuffer& image, int cx, int cy, int radius, double valueTurn) {
    for (int y = cy - radius - 12; y <= cy + radius + 12; ++y) {
        for (int x = cx - radius - 12; x <= cx + radius + 12; ++x) {
            const double dx = x - cx;
            const double dy = y - cy;
            const double d = std::sqrt(dx * dx + dy * dy);
            if (d <= radius) {
                // Lit from the top-left.
                const double shade = 0.55 + 0.35 * (-(dx + dy) / (2.0 * radius));
                const int v = static_cast<int>(255 * std::clamp(shade, 0.0, 1.0));
                put(image, x, y, {v / 2 + 20, v / 2 + 24, v / 2 + 32});
            } else if (d <= radius + 2) {
                put(image, x, y, {16, 18, 24});
            }
        }
    }
    // Scale ticks around the knob, 270 degrees from 7 to 5 o'clock.
    for (int t = 0; t <= 10; ++t) {
        const double a = (135.0 + 27.0 * t) * kPi / 180.0;
        for (int r = radius + 5; r <= radius + 10; ++r) {
            put(image, cx + static_cast<int>(std::lround(std::cos(a) * r)),
                cy + static_cast<int>(std::lround(std::sin(a) * r)), {40, 44, 52});
        }
    }
    // The pointer: a bright line from the centre towards the value.
    const double a = (135.0 + 270.0 * valueTurn) * kPi / 180.0;
    for (int r = 4; r < radius - 3; ++r) {
        for (int w = -1; w <= 1; ++w) {
            put(image, cx + static_cast<int>(std::lround(std::cos(a) * r - std::sin(a) * w * 0.7)),
                cy + static_cast<int>(std::lround(std::sin(a) * r + std::cos(a) * w * 0.7)), {255, 150, 40});
        }
    }
}

}  // namespace

PixelBuffer make(int width, int height) {
    PixelBuffer image = PixelBuffer::make(width, height);
    // Window body: a soft vertical gradient.
    for (int y = 0; y < height; ++y) {
        const int v = 208 - (y * 40) / std::max(height, 1);
        for (int x = 0; x < width; ++x) put(image, x, y, {v, v + 2, v + 6});
    }
    // Title bar with its caption.
    fillRect(image, 0, 0, width, 28, {52, 58, 72});
    textLine(image, 12, 11, 24, 3, {235, 238, 245});

    // A panel of labels and values in small print.
    const Rgb ink{30, 32, 38};
    for (int line = 0; line < 14; ++line) {
        textLine(image, 40, 60 + line * 12, 22 + (line * 5) % 13, 11 + line, ink);
        textLine(image, 250, 60 + line * 12, 6, 101 + line, {20, 90, 170});
    }

    // Three knobs with labels under them.
    const std::array<double, 3> values{0.2, 0.55, 0.9};
    for (int k = 0; k < 3; ++k) {
        const int cx = width / 2 + (k - 1) * 130;
        knob(image, cx, 150, 42, values[static_cast<std::size_t>(k)]);
        textLine(image, cx - 20, 210, 7, 200 + k, ink);
    }

    // Faders.
    for (int f = 0; f < 8; ++f) {
        const int x = width - 300 + f * 32;
        fillRect(image, x + 6, 70, 3, 160, {90, 94, 104});
        const int knobY = 80 + (f * 37) % 140;
        fillRect(image, x, knobY, 15, 8, {60, 64, 74});
        fillRect(image, x, knobY + 3, 15, 2, {240, 240, 240});
    }

    // Colour bars and a grey ramp along the bottom.
    const std::array<Rgb, 8> bars{{{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                   {255, 0, 255}, {255, 0, 0}, {0, 0, 255}, {0, 0, 0}}};
    const int barTop = height - 170;
    const int barWidth = width / static_cast<int>(bars.size());
    for (std::size_t i = 0; i < bars.size(); ++i) {
        fillRect(image, static_cast<int>(i) * barWidth, barTop, barWidth, 110, bars[i]);
    }
    for (int x = 0; x < width; ++x) {
        const int v = (x * 255) / std::max(width - 1, 1);
        fillRect(image, x, height - 60, 1, 60, {v, v, v});
    }
    return image;
}

}  // namespace vistrel::DemoPicture

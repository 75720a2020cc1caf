#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>

#include "platform/cpu/CpuOverlayPainter.hpp"

// The painter skips the inside of a stroked frame, where the stroke's
// coverage is zero; what it paints must still equal the stroke's exact
// area coverage at every pixel, fractional edges included.

namespace vistrel {
namespace {

constexpr int kWidth = 61;
constexpr int kHeight = 47;

// Area of the pixel [x, x+1) x [y, y+1) inside the box, exactly.
double areaIn(int x, int y, double x0, double y0, double x1, double y1) {
    const double w = std::clamp(std::min(x + 1.0, x1) - std::max<double>(x, x0), 0.0, 1.0);
    const double h = std::clamp(std::min(y + 1.0, y1) - std::max<double>(y, y0), 0.0, 1.0);
    return w * h;
}

struct FrameCase {
    const char* name;
    double scale;
    Rect path;  // bottom-left points, y up
    double lineWidth;
    friend void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }
};

class StrokedFrameTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(StrokedFrameTest, EveryPixelGetsTheStrokesExactCoverage) {
    const FrameCase& c = GetParam();
    const Size view{kWidth / c.scale, kHeight / c.scale};
    StageOverlays overlays;
    overlays.border.path = c.path;
    overlays.border.lineWidth = c.lineWidth;
    overlays.border.stroke = RGBAColor{1.0, 1.0, 1.0, 1.0};
    PixelBuffer image = PixelBuffer::make(kWidth, kHeight);
    for (std::size_t i = 3; i < image.bgra.size(); i += 4) image.bgra[i] = 255;  // opaque black

    CpuOverlayPainter(view, c.scale).paint(image, overlays, {}, {0, kHeight});

    // The path in pixels, y down, and the stroke's two edges around it.
    const double half = c.lineWidth * 0.5 * c.scale;
    const double px0 = c.path.minX() * c.scale, px1 = c.path.maxX() * c.scale;
    const double py0 = (view.height - c.path.maxY()) * c.scale, py1 = (view.height - c.path.minY()) * c.scale;
    int mismatches = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const double inner = (px1 - half > px0 + half && py1 - half > py0 + half)
                                     ? areaIn(x, y, px0 + half, py0 + half, px1 - half, py1 - half)
                                     : 0.0;
            const double coverage = areaIn(x, y, px0 - half, py0 - half, px1 + half, py1 + half) - inner;
            const int expected = static_cast<int>(std::lround(255.0 * coverage));
            const int got = image.row(y)[static_cast<std::size_t>(x) * 4 + 1];
            if (std::abs(got - expected) > 1 && ++mismatches <= 5) {
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << got << " instead of " << expected;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StrokedFrameTest,
    ::testing::Values(FrameCase{"WholeViewAtOne", 1.0, Rect(1.5, 1.5, kWidth - 3.0, kHeight - 3.0), 3.0},
                      FrameCase{"FractionalEdgesAtOneAndAHalf", 1.5, Rect(2.3, 3.7, 30.1, 20.45), 2.2},
                      FrameCase{"HairlineAtTwo", 2.0, Rect(4.25, 4.25, 20.0, 15.0), 0.3},
                      FrameCase{"StrokeWiderThanTheFrameFillsIt", 1.0, Rect(20.0, 15.0, 6.0, 4.0), 9.0},
                      FrameCase{"PartlyOffTheImage", 1.0, Rect(-5.5, 30.2, 40.0, 40.0), 4.0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vistrel

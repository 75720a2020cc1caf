#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>
#include <vector>

#include "model/StageScalingMode.hpp"
#include "stage/StageReference.hpp"

namespace vistrel {
namespace {

// ---- Selecting the scaling ------------------------------------------------------

struct ScalingValueCase {
    float value;
    int expected;
};

class ScalingSelection : public ::testing::TestWithParam<ScalingValueCase> {};

TEST_P(ScalingSelection, TakesTheNearestIntegerAndSmoothOtherwise) {
    EXPECT_EQ(StageReference::selectedScaling(GetParam().value), GetParam().expected) << GetParam().value;
}

INSTANTIATE_TEST_SUITE_P(Table, ScalingSelection,
                         ::testing::Values(ScalingValueCase{0.0f, 0}, ScalingValueCase{0.49f, 0},
                                           ScalingValueCase{0.6f, 1}, ScalingValueCase{1.0f, 1},
                                           ScalingValueCase{1.4f, 1}, ScalingValueCase{2.0f, 2},
                                           ScalingValueCase{2.49f, 2}, ScalingValueCase{2.5f, 0},
                                           ScalingValueCase{3.0f, 0}, ScalingValueCase{-1.0f, 0},
                                           ScalingValueCase{std::numeric_limits<float>::quiet_NaN(), 0}));

TEST(ScalingModes, ShaderIndicesAndCycle) {
    EXPECT_EQ(shaderIndex(StageScalingMode::smooth), 0.0f);
    EXPECT_EQ(shaderIndex(StageScalingMode::pixels), 1.0f);
    EXPECT_EQ(shaderIndex(StageScalingMode::edges), 2.0f);
    EXPECT_EQ(nextScalingInCycle(StageScalingMode::smooth), StageScalingMode::pixels);
    EXPECT_EQ(nextScalingInCycle(StageScalingMode::pixels), StageScalingMode::edges);
    EXPECT_EQ(nextScalingInCycle(StageScalingMode::edges), StageScalingMode::smooth);
    EXPECT_EQ(modeFromRaw<StageScalingMode>("pixels"), StageScalingMode::pixels);
    EXPECT_FALSE(modeFromRaw<StageScalingMode>("Pixels"));
}

// ---- Pictures -----------------------------------------------------------------------

PixelBuffer noise(int width, int height) {
    PixelBuffer image = PixelBuffer::make(width, height);
    std::uint32_t state = 12345u;
    for (auto& byte : image.bgra) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return image;
}

// Black where x + y < n, white elsewhere: a staircase along the anti-diagonal.
PixelBuffer diagonalStep(int n) {
    PixelBuffer image = PixelBuffer::make(n, n);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const std::uint8_t v = x + y < n ? 0 : 255;
            std::uint8_t* p = image.row(y) + x * 4;
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    }
    return image;
}

StageUniforms whole(float scale, StageScalingMode mode, float uvX = 0.0f) {
    StageUniforms u;
    u.uvRect = {uvX, 0.0f, 1.0f, 1.0f};
    u.texSize = {1.0f, 1.0f};
    u.scaleAndFilter = {scale, 0.0f};
    u.scaling = {shaderIndex(mode), 0.0f, 0.0f, 0.0f};
    return u;
}

int grey(const PixelBuffer& image, int x, int y) { return image.row(y)[x * 4 + 1]; }

// Blue, green and red; alpha comes out opaque whatever the source's was.
bool samePixel(const PixelBuffer& a, int ax, int ay, const PixelBuffer& b, int bx, int by) {
    for (int c = 0; c < 3; ++c) {
        if (a.row(ay)[ax * 4 + c] != b.row(by)[bx * 4 + c]) return false;
    }
    return true;
}

// ---- Pixels ---------------------------------------------------------------------------

TEST(PixelScaling, AtAWholeScaleEverySourcePixelIsASquareBlockOfItsOwnBytes) {
    const PixelBuffer source = noise(8, 6);
    const PixelBuffer out = StageReference::render(source, whole(4.0f, StageScalingMode::pixels), 32, 24);
    int wrong = 0;
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 32; ++x) {
            const std::uint8_t* got = out.row(y) + x * 4;
            const std::uint8_t* want = source.row(y / 4) + (x / 4) * 4;
            if (got[0] != want[0] || got[1] != want[1] || got[2] != want[2] || got[3] != 255) ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// The widths of the runs of equal pixels along a row.
std::vector<int> blockWidths(const PixelBuffer& image, int y) {
    std::vector<int> widths{1};
    for (int x = 1; x < image.width; ++x) {
        if (samePixel(image, x, y, image, x - 1, y)) {
            ++widths.back();
        } else {
            widths.push_back(1);
        }
    }
    return widths;
}

TEST(PixelScaling, AtAFractionalScaleBlocksDifferByOnePixelAtMost) {
    const PixelBuffer source = noise(40, 4);
    const PixelBuffer out = StageReference::render(source, whole(2.5f, StageScalingMode::pixels), 100, 10);
    const std::vector<int> widths = blockWidths(out, 0);
    EXPECT_EQ(widths.size(), 40u);
    EXPECT_EQ(std::set<int>(widths.begin(), widths.end()), (std::set<int>{2, 3}));
}

// A pan by less than half a source pixel leaves the picture as it was, so
// a slow pan does not make the block sizes shimmer; a pan by a whole source
// pixel moves the whole picture by one block.
TEST(PixelScaling, ThePatternHoldsStillUntilTheViewMovesByAWholeSourcePixel) {
    const PixelBuffer source = noise(40, 4);
    const float texel = 1.0f / 40.0f;
    const PixelBuffer at = StageReference::render(source, whole(2.5f, StageScalingMode::pixels), 100, 10);
    for (const float part : {0.1f, 0.3f, 0.45f, -0.3f}) {
        const PixelBuffer panned =
            StageReference::render(source, whole(2.5f, StageScalingMode::pixels, part * texel), 100, 10);
        EXPECT_EQ(panned.bgra, at.bgra) << "a pan by " << part << " of a source pixel";
    }
    const PixelBuffer byOne =
        StageReference::render(source, whole(2.5f, StageScalingMode::pixels, texel), 100, 10);
    EXPECT_TRUE(samePixel(byOne, 0, 0, source, 1, 0)) << "the view starts at the next source pixel";
    // The same pattern of block sizes; only the last block, where the
    // source ends and its edge pixel repeats, is longer.
    const std::vector<int> before = blockWidths(at, 0);
    const std::vector<int> after = blockWidths(byOne, 0);
    ASSERT_EQ(after.size(), before.size() - 1);
    EXPECT_TRUE(std::equal(after.begin(), after.end() - 1, before.begin()));
}

// ---- Edges -----------------------------------------------------------------------------

// Where the row first turns light, left to right.
int firstLight(const PixelBuffer& image, int y) {
    for (int x = 0; x < image.width; ++x) {
        if (grey(image, x, y) > 127) return x;
    }
    return image.width;
}

int partlyLitPixels(const PixelBuffer& image, int y) {
    int count = 0;
    for (int x = 0; x < image.width; ++x) count += grey(image, x, y) > 20 && grey(image, x, y) < 235 ? 1 : 0;
    return count;
}

struct DiagonalLook {
    int largestJump = 0;     // of the edge's place between neighbouring rows
    int mostPartlyLit = 0;   // pixels neither dark nor light in a row
};

DiagonalLook lookAtTheDiagonal(StageScalingMode mode) {
    const PixelBuffer out = StageReference::render(diagonalStep(16), whole(4.0f, mode), 64, 64);
    DiagonalLook look;
    // Rows away from the picture's corners, where the edge leaves the frame.
    for (int y = 8; y < 56; ++y) {
        look.largestJump = std::max(look.largestJump, std::abs(firstLight(out, y + 1) - firstLight(out, y)));
        look.mostPartlyLit = std::max(look.mostPartlyLit, partlyLitPixels(out, y));
    }
    return look;
}

// A staircase of source pixels along a diagonal comes out as a straight
// diagonal (the edge moves one pixel a row, where pixel blocks jump by
// four) and as sharp as pixel blocks (at most two partly lit pixels a row,
// where the smooth scaling blurs over several).
TEST(EdgeScaling, TurnsADiagonalStaircaseIntoAStraightSharpEdge) {
    const DiagonalLook edges = lookAtTheDiagonal(StageScalingMode::edges);
    const DiagonalLook pixels = lookAtTheDiagonal(StageScalingMode::pixels);
    const DiagonalLook smooth = lookAtTheDiagonal(StageScalingMode::smooth);
    EXPECT_LE(edges.largestJump, 2);
    EXPECT_EQ(pixels.largestJump, 4);
    EXPECT_LE(edges.mostPartlyLit, 2);
    EXPECT_GE(smooth.mostPartlyLit, 4);
}

TEST(EdgeScaling, AnUprightEdgeStaysTwoPixelsWideWithoutOvershoot) {
    PixelBuffer source = PixelBuffer::make(8, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            std::uint8_t* p = source.row(y) + x * 4;
            const std::uint8_t v = x < 4 ? 40 : 200;
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    }
    const PixelBuffer out = StageReference::render(source, whole(6.0f, StageScalingMode::edges), 48, 24);
    for (int y = 0; y < 24; ++y) {
        int between = 0;
        for (int x = 0; x < 48; ++x) {
            const int v = grey(out, x, y);
            ASSERT_TRUE(v >= 40 && v <= 200) << "overshoot at " << x << "," << y << ": " << v;
            if (x > 0) {
                ASSERT_GE(v, grey(out, x - 1, y)) << "not monotone at " << x << "," << y;
            }
            between += v > 40 && v < 200 ? 1 : 0;
        }
        EXPECT_LE(between, 2) << "row " << y;
    }
}

TEST(EdgeScaling, SteepnessFollowsTheScaleWithinItsBounds) {
    EXPECT_EQ(StageReference::edgeSteepness(0.5f), 1.0f);
    EXPECT_EQ(StageReference::edgeSteepness(1.0f), 1.0f);
    EXPECT_EQ(StageReference::edgeSteepness(2.0f), 1.0f);
    EXPECT_EQ(StageReference::edgeSteepness(4.0f), 2.0f);
    EXPECT_EQ(StageReference::edgeSteepness(9.0f), 4.5f);
    EXPECT_EQ(StageReference::edgeSteepness(40.0f), 8.0f);
    EXPECT_EQ(StageReference::edgeSteepness(std::numeric_limits<float>::quiet_NaN()), 1.0f);
}

}  // namespace
}  // namespace vistrel

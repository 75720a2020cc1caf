/*
 * Checks how StageReference turns an image and a set of uniforms into colours, first part by part
 * and then as a whole canvas. The early tests pin the colour filters, the choice of filter, the
 * sharpening amount and the bilinear sampling on their own. The later ones go through
 * shadeFragment and render, where placement, sampling and sharpening meet. The images are tiny and
 * have known texels, so the expected values can be worked out by hand. Float colours are compared
 * through expectColour, which also demands an opaque result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "stage/StageReference.hpp"

namespace vistrel {
namespace {

// Absorbs a few float roundings near 1, where neighbouring floats lie about 1e-7 apart, yet stays
// far below one 8-bit step of 1/255, about 0.0039.
constexpr float kExact = 1e-6f;

// Alpha is compared exactly and is not a parameter, so each call also asserts that the colour is
// opaque.
void expectColour(const StageReferenceColor& got, float r, float g, float b, float tolerance = kExact) {
    EXPECT_NEAR(got.r, r, tolerance);
    EXPECT_NEAR(got.g, g, tolerance);
    EXPECT_NEAR(got.b, b, tolerance);
    EXPECT_EQ(got.a, 1.0f);
}

// Writes an opaque grey, with equal B, G and R bytes so that channel order cannot matter. The
// level has to lie in 0 to 255, since the cast would wrap anything else. Level 51 reads back as
// 51/255 = 0.2.
void putGrey(PixelBuffer& image, int x, int y, int level) {
    std::uint8_t* p = image.row(y) + x * 4;
    p[0] = p[1] = p[2] = static_cast<std::uint8_t>(level);
    p[3] = 255;
}

// Sets only the texture size, scale and filter. The source and destination rectangles keep the
// defaults of StageUniforms unless the caller changes them afterwards.
StageUniforms uniformsFor(float scale, float filter, std::array<float, 2> texSize) {
    StageUniforms u;
    u.texSize = texSize;
    u.scaleAndFilter = {scale, filter};
    return u;
}

// ---- Filters on one colour ----------------------------------------------------

struct FilterCase {
    // Becomes part of the gtest name, so it must be unique in the table and hold only letters,
    // digits or underscores.
    const char* name;
    StageReferenceColor in;
    int filter;
    // The rows leave alpha out, and the test passes on only r, g and b.
    StageReferenceColor expected;
};

class FilterOnOneColour : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterOnOneColour, GivesTheStatedColour) {
    const auto& c = GetParam();
    expectColour(StageReference::applyFilter(c.in, c.filter), c.expected.r, c.expected.g, c.expected.b);
}

// Half grey is its own inverse and also the fixed point of the contrast stretch, so its rows show
// the tint alone: 0.5 x 0.92 = 0.46 for yellow and 0.5 x 0.60 = 0.3 for amber.
constexpr StageReferenceColor kMidGrey{0.5f, 0.5f, 0.5f, 1.0f};
constexpr StageReferenceColor kWhite{1.0f, 1.0f, 1.0f, 1.0f};
// Three different channels, so a swapped channel or a wrong luminance weight changes the result.
constexpr StageReferenceColor kOrange{1.0f, 0.5f, 0.0f, 1.0f};

INSTANTIATE_TEST_SUITE_P(
    Table, FilterOnOneColour,
    ::testing::Values(
        FilterCase{"midGreyNormal", kMidGrey, 0, {0.5f, 0.5f, 0.5f}},
        FilterCase{"midGreySmartInvert", kMidGrey, 1, {0.5f, 0.5f, 0.5f}},
        FilterCase{"midGreyYellowOnBlack", kMidGrey, 2, {0.5f, 0.46f, 0.0f}},
        FilterCase{"midGreyAmberNight", kMidGrey, 3, {0.5f, 0.3f, 0.0f}},
        FilterCase{"midGreyGrayscale", kMidGrey, 4, {0.5f, 0.5f, 0.5f}},
        // lum of the inverse is 0, stretched to clamp(-0.175) = 0.
        FilterCase{"whiteYellowOnBlackIsBlack", kWhite, 2, {0.0f, 0.0f, 0.0f}},
        FilterCase{"whiteAmberNightIsBlack", kWhite, 3, {0.0f, 0.0f, 0.0f}},
        FilterCase{"orangeSmartInvert", kOrange, 1, {0.0f, 0.5f, 1.0f}},
        // Inverse (0, 0.5, 1): lum = 0.295 + 0.11 = 0.405; stretched 0.37175.
        FilterCase{"orangeYellowOnBlack", kOrange, 2, {0.37175f, 0.37175f * 0.92f, 0.0f}},
        // No stretch under amber night: lum stays 0.405.
        FilterCase{"orangeAmberNight", kOrange, 3, {0.405f, 0.405f * 0.60f, 0.0f}},
        // lum = 0.30 + 0.295 = 0.595; stretched 0.62825.
        FilterCase{"orangeGrayscale", kOrange, 4, {0.62825f, 0.62825f, 0.62825f}},
        FilterCase{"whiteGrayscaleClampsAtOne", kWhite, 4, {1.0f, 1.0f, 1.0f}},
        FilterCase{"filterFiveIsUnchanged", kOrange, 5, {1.0f, 0.5f, 0.0f}}),
    [](const auto& info) { return info.param.name; });

// Filter 0 leaves the colour alone, but even there the input's alpha of 0.25 must not come
// through.
TEST(StageReferenceFilter, AlphaComesOutOpaque) {
    EXPECT_EQ(StageReference::applyFilter({0.2f, 0.4f, 0.6f, 0.25f}, 0).a, 1.0f);
}

// ---- Filter selection --------------------------------------------------------

struct SelectionCase {
    float value;
    int expected;
};

class FilterSelection : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(FilterSelection, TakesTheNearestInteger) {
    EXPECT_EQ(StageReference::selectedFilter(GetParam().value), GetParam().expected) << GetParam().value;
}

// Rounding comes before the range check: 4.49 rounds to 4 and is kept, 4.5 rounds to 5 and drops
// to 0. NaN and infinity have to be caught before any conversion, because turning them into an int
// is undefined in C++.
INSTANTIATE_TEST_SUITE_P(Table, FilterSelection,
                         ::testing::Values(SelectionCase{0.0f, 0}, SelectionCase{0.49f, 0}, SelectionCase{0.6f, 1},
                                           SelectionCase{1.0f, 1}, SelectionCase{1.4f, 1}, SelectionCase{2.0f, 2},
                                           SelectionCase{3.0f, 3}, SelectionCase{4.0f, 4}, SelectionCase{4.49f, 4},
                                           // Above 4 and below 0 no filter applies.
                                           SelectionCase{4.5f, 0}, SelectionCase{5.0f, 0}, SelectionCase{1e9f, 0},
                                           SelectionCase{-0.4f, 0}, SelectionCase{-3.0f, 0},
                                           SelectionCase{std::numeric_limits<float>::quiet_NaN(), 0},
                                           SelectionCase{std::numeric_limits<float>::infinity(), 0}));

// ---- Sharpening --------------------------------------------------------------

struct AmountCase {
    float scale;
    float expected;
};

class SharpeningAmount : public ::testing::TestWithParam<AmountCase> {};

TEST_P(SharpeningAmount, GrowsThenCaps) {
    EXPECT_NEAR(StageReference::sharpeningAmount(GetParam().scale), GetParam().expected, kExact)
        << "scale " << GetParam().scale;
}

// The amount is (scale - 1.35) x 0.14, held between 0 and 0.30. Scale 2 gives 0.65 x 0.14 = 0.091.
// The cap is reached at 1.35 + 0.30 / 0.14, about 3.4929, so 3.49 still lies just under it with
// 0.2996.
INSTANTIATE_TEST_SUITE_P(Table, SharpeningAmount,
                         ::testing::Values(AmountCase{1.0f, 0.0f}, AmountCase{1.35f, 0.0f}, AmountCase{1.5f, 0.021f},
                                           AmountCase{2.0f, 0.091f}, AmountCase{3.0f, 0.231f},
                                           AmountCase{3.49f, 0.2996f}, AmountCase{3.4929f, 0.30f},
                                           AmountCase{4.0f, 0.30f}, AmountCase{48.0f, 0.30f}));

struct ApplyCase {
    const char* name;
    float scale;
    std::array<float, 2> texSize;
    bool applies;
};

class SharpeningSwitch : public ::testing::TestWithParam<ApplyCase> {};

TEST_P(SharpeningSwitch, OnlyAboveThresholdWithARealTexture) {
    const auto& c = GetParam();
    EXPECT_EQ(StageReference::sharpeningApplies(uniformsFor(c.scale, 0.0f, c.texSize)), c.applies);
}

// The scale must be strictly above 1.35 and both sides larger than one texel. The one-pixel rows
// fail on a single side each, with an area of 100, so checking the area or just one axis would not
// pass. Two by two is the smallest size that is sharpened.
INSTANTIATE_TEST_SUITE_P(Table, SharpeningSwitch,
                         ::testing::Values(ApplyCase{"atThreshold", 1.35f, {100, 100}, false},
                                           ApplyCase{"justAbove", 1.36f, {100, 100}, true},
                                           ApplyCase{"onePixelWide", 3.0f, {1, 100}, false},
                                           ApplyCase{"onePixelHigh", 3.0f, {100, 1}, false},
                                           ApplyCase{"zeroTexture", 3.0f, {0, 0}, false},
                                           ApplyCase{"twoByTwo", 3.0f, {2, 2}, true}),
                         [](const auto& info) { return info.param.name; });

// A 4 x 1 step from 0.2 to 0.8, read at the centre of the last dark texel at
// scale 3: right tap at texel 1.75 = 0.65, the other three 0.2, blur 0.3125;
// the dark side darkens by (0.2 - 0.3125) x 0.231.
TEST(StageReferenceSharpening, DarkSideOfAnEdgeGetsDarker) {
    PixelBuffer step = PixelBuffer::make(4, 1);
    // 51/255 is 0.2 and 204/255 is 0.8, so the two levels of the step need no rounding allowance
    // of their own.
    putGrey(step, 0, 0, 51);
    putGrey(step, 1, 0, 51);
    putGrey(step, 2, 0, 204);
    putGrey(step, 3, 0, 204);
    StageUniforms u = uniformsFor(3.0f, 0.0f, {4.0f, 1.0f});
    // The taps above and below clamp to the only row, so the claimed height turns the mask on
    // without changing what any tap reads.
    u.texSize = {4.0f, 2.0f};  // the step's height is 1 texel; claim 2 so the mask runs
    // Unsharp mask: the colour moves away from the blur by the amount for scale 3. The result is
    // 0.2 - 0.1125 x 0.231 = 0.1740125.
    const float expected = 0.2f + (0.2f - 0.3125f) * 0.231f;
    // Two pixels of the canvas over four texels: the second column's
    // centre (0.375) is texel 1's centre.
    StageUniforms oneTexel = u;
    oneTexel.dstRect = {0.0f, 0.0f, 1.0f, 1.0f};
    const auto col = StageReference::shadeFragment(step, oneTexel, 0.375f, 0.5f);
    // Several samples and the mask each add rounding, hence the wider tolerance.
    expectColour(col, expected, expected, expected, 2e-6f);
    // Not sharpened at scale 1.35, the same point is the plain texel.
    oneTexel.scaleAndFilter[0] = 1.35f;
    expectColour(StageReference::shadeFragment(step, oneTexel, 0.375f, 0.5f), 0.2f, 0.2f, 0.2f);
}

TEST(StageReferenceSharpening, FlatAreasStayFlat) {
    PixelBuffer flat = PixelBuffer::make(5, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) putGrey(flat, x, y, 102);
    // Scale 4 gives the full amount of 0.30, but each tap reads 102/255 = 0.4, so blur and colour
    // agree and the mask has nothing to add.
    const auto col = StageReference::shadeFragment(flat, uniformsFor(4.0f, 0.0f, {5, 5}), 0.5f, 0.5f);
    expectColour(col, 0.4f, 0.4f, 0.4f);
}

// ---- Sampling ----------------------------------------------------------------

class StageReferenceSampling : public ::testing::Test {
protected:
    // 2 x 2: red, green / blue, white.
    PixelBuffer image = [] {
        PixelBuffer b = PixelBuffer::make(2, 2);
        // Takes red, green, blue but stores blue first, as the buffer is laid out B, G, R, A. Pure
        // red becomes the bytes 0, 0, 255, 255.
        auto put = [&](int x, int y, int r, int g, int bl) {
            std::uint8_t* p = b.row(y) + x * 4;
            p[0] = static_cast<std::uint8_t>(bl);
            p[1] = static_cast<std::uint8_t>(g);
            p[2] = static_cast<std::uint8_t>(r);
            p[3] = 255;
        };
        put(0, 0, 255, 0, 0);
        put(1, 0, 0, 255, 0);
        put(0, 1, 0, 0, 255);
        put(1, 1, 255, 255, 255);
        return b;
    }();
};

// With two texels a side, the centres lie at 0.25 and 0.75. There the neighbours have weight 0, so
// any mix-up of channels or rows shows undiluted.
TEST_F(StageReferenceSampling, TexelCentresReadTheTexelInRgbOrder) {
    expectColour(StageReference::sampleBilinear(image, 0.25f, 0.25f), 1, 0, 0);
    expectColour(StageReference::sampleBilinear(image, 0.75f, 0.25f), 0, 1, 0);
    expectColour(StageReference::sampleBilinear(image, 0.25f, 0.75f), 0, 0, 1);
}

// The middle averages all four texels: red and white give (1 + 1) / 4 = 0.5 in red, and the other
// channels match. At u = 0.375 the position is 0.375 x 2 - 0.5 = 0.25 of the way from red to
// green.
TEST_F(StageReferenceSampling, BetweenCentresBlendsLinearly) {
    expectColour(StageReference::sampleBilinear(image, 0.5f, 0.5f), 0.5f, 0.5f, 0.5f);
    expectColour(StageReference::sampleBilinear(image, 0.375f, 0.25f), 0.75f, 0.25f, 0.0f);
}

TEST_F(StageReferenceSampling, OutsideTheImageClampsToTheEdgeNeverWraps) {
    // Wrapping would blend in the opposite edge's green or white.
    expectColour(StageReference::sampleBilinear(image, -0.5f, 0.25f), 1, 0, 0);
    // This corner lies half a texel before the first centre on both axes, so the neighbours left
    // and above must clamp to the red texel too.
    expectColour(StageReference::sampleBilinear(image, 0.0f, 0.0f), 1, 0, 0);
    expectColour(StageReference::sampleBilinear(image, 1.0f, 0.25f), 0, 1, 0);
    expectColour(StageReference::sampleBilinear(image, 1.75f, 1.75f), 1, 1, 1);
    // Infinity has to be clamped before it becomes a texel index. It lands on the right edge, in
    // the lower row.
    expectColour(StageReference::sampleBilinear(image, std::numeric_limits<float>::infinity(), 0.75f), 1, 1, 1);
}

TEST_F(StageReferenceSampling, UnusableImagesSampleAsOpaqueBlack) {
    expectColour(StageReference::sampleBilinear(PixelBuffer{}, 0.5f, 0.5f), 0, 0, 0);
    PixelBuffer truncated = image;
    // Width and height still say 2 x 2, which needs 16 bytes. Sampling the middle would read the
    // fourth texel past the end if only the dimensions were checked.
    truncated.bgra.resize(12);
    expectColour(StageReference::sampleBilinear(truncated, 0.5f, 0.5f), 0, 0, 0);
}

// ---- Destination and letter-box ----------------------------------------------

struct PlacementCase {
    const char* name;
    // Left, top, width and height as fractions of the canvas.
    std::array<float, 4> dstRect;
    float sx;
    float sy;
    bool inside;
};

class DestinationEdges : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(DestinationEdges, EdgesCountAsInside) {
    const auto& c = GetParam();
    PixelBuffer grey = PixelBuffer::make(2, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) putGrey(grey, x, y, 255);
    StageUniforms u;
    u.dstRect = c.dstRect;
    const auto col = StageReference::shadeFragment(grey, u, c.sx, c.sy);
    if (c.inside) {
        expectColour(col, 1, 1, 1);
    } else {
        // The letter-box colour, which cannot come from an image that is white throughout.
        expectColour(col, 0.03f, 0.04f, 0.07f);
    }
}

// The far edge is 0.25 + 0.5 = 0.75, exact in float, so the edge rows really test an inclusive
// comparison. A zero-width destination has both edges at 0.5 and therefore contains just that one
// column.
INSTANTIATE_TEST_SUITE_P(
    Table, DestinationEdges,
    ::testing::Values(PlacementCase{"leftEdge", {0.25f, 0.25f, 0.5f, 0.5f}, 0.25f, 0.5f, true},
                      PlacementCase{"rightEdge", {0.25f, 0.25f, 0.5f, 0.5f}, 0.75f, 0.5f, true},
                      PlacementCase{"topEdge", {0.25f, 0.25f, 0.5f, 0.5f}, 0.5f, 0.25f, true},
                      PlacementCase{"bottomEdge", {0.25f, 0.25f, 0.5f, 0.5f}, 0.5f, 0.75f, true},
                      PlacementCase{"leftOfLeftEdge", {0.25f, 0.25f, 0.5f, 0.5f}, 0.2499f, 0.5f, false},
                      PlacementCase{"rightOfRightEdge", {0.25f, 0.25f, 0.5f, 0.5f}, 0.7501f, 0.5f, false},
                      PlacementCase{"aboveTopEdge", {0.25f, 0.25f, 0.5f, 0.5f}, 0.5f, 0.2499f, false},
                      PlacementCase{"belowBottomEdge", {0.25f, 0.25f, 0.5f, 0.5f}, 0.5f, 0.7501f, false},
                      PlacementCase{"onAZeroWidthDestination", {0.5f, 0.0f, 0.0f, 1.0f}, 0.5f, 0.5f, true},
                      PlacementCase{"besideAZeroWidthDestination", {0.5f, 0.0f, 0.0f, 1.0f}, 0.5001f, 0.5f, false}),
    [](const auto& info) { return info.param.name; });

// Dividing the offset by the destination's width would be 0 / 0 here and give NaN. The left edge
// of uvRect is used instead; its middle, 0.625, would read texel 2 and return 170/255.
TEST(StageReferenceDestination, ZeroWidthDestinationSamplesTheVisibleLeftEdge) {
    PixelBuffer ramp = PixelBuffer::make(4, 1);
    for (int x = 0; x < 4; ++x) putGrey(ramp, x, 0, x * 85);
    StageUniforms u;
    u.uvRect = {0.375f, 0.0f, 0.5f, 1.0f};  // 0.375 is texel 1's centre: 85/255
    u.dstRect = {0.5f, 0.0f, 0.0f, 1.0f};
    const auto col = StageReference::shadeFragment(ramp, u, 0.5f, 0.5f);
    expectColour(col, 85 / 255.0f, 85 / 255.0f, 85 / 255.0f);
}

// ---- The whole canvas ----------------------------------------------------------

TEST(StageReferenceRender, BelowTheThresholdEveryPixelIsThePlainSample) {
    PixelBuffer edges = PixelBuffer::make(6, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) putGrey(edges, x, y, (x + y) % 3 == 0 ? 230 : 20);
    // The claimed texture size varies while the image stays 6 x 6, so size and scale are tested as
    // separate conditions. Of the nine combinations only 6 x 6 at scale 3 is sharpened.
    for (const auto& texSize : {std::array<float, 2>{6, 6}, std::array<float, 2>{1, 6}, std::array<float, 2>{6, 1}}) {
        for (const float scale : {1.0f, 1.35f, 3.0f}) {
            const bool sharpened = scale > 1.35f && texSize[0] > 1 && texSize[1] > 1;
            StageUniforms u = uniformsFor(scale, 0.0f, texSize);
            u.uvRect = {0.1f, 0.2f, 0.5f, 0.5f};
            const PixelBuffer out = StageReference::render(edges, u, 12, 12);
            int differing = 0;
            for (int y = 0; y < 12; ++y) {
                for (int x = 0; x < 12; ++x) {
                    // Maps the pixel's centre into uvRect by hand. For x = 0 that is 0.1 + (0.5 /
                    // 12) x 0.5, about 0.1208.
                    const auto plain = StageReference::sampleBilinear(edges, 0.1f + (x + 0.5f) / 12 * 0.5f,
                                                                      0.2f + (y + 0.5f) / 12 * 0.5f);
                    const int expected = static_cast<int>(std::lround(plain.r * 255));
                    // Offset 2 is the red byte; the image is grey, so one channel speaks for all
                    // three.
                    if (std::abs(out.row(y)[x * 4 + 2] - expected) > 0) ++differing;
                }
            }
            if (sharpened) {
                // A single changed pixel is enough to show that the mask ran; its strength is
                // checked by the sharpening tests.
                EXPECT_GT(differing, 0) << "scale " << scale << " should sharpen";
            } else {
                EXPECT_EQ(differing, 0) << "scale " << scale << ", texSize " << texSize[0] << "x" << texSize[1];
            }
        }
    }
}

TEST(StageReferenceRender, WritesBgraAtPixelCentresWithLetterBox) {
    PixelBuffer red = PixelBuffer::make(1, 1);
    red.bgra = {0, 0, 255, 255};
    StageUniforms u;
    // The pixel centres lie at 0.125, 0.375, 0.625 and 0.875, so the first two columns fall
    // outside the destination and the last two inside.
    u.dstRect = {0.5f, 0.0f, 0.5f, 1.0f};  // right half of a 4-pixel-wide canvas
    const PixelBuffer out = StageReference::render(red, u, 4, 2);
    ASSERT_EQ(out.width, 4);
    ASSERT_EQ(out.height, 2);
    // Channels round to the nearest byte: 0.07 x 255 = 17.85 becomes 18 and 0.03 x 255 = 7.65
    // becomes 8, where truncation would give 17 and 7.
    const std::vector<std::uint8_t> letterBox{18, 10, 8, 255};  // (0.07, 0.04, 0.03) as B, G, R
    const std::vector<std::uint8_t> redPixel{0, 0, 255, 255};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            const std::vector<std::uint8_t> px(out.row(y) + x * 4, out.row(y) + x * 4 + 4);
            EXPECT_EQ(px, x < 2 ? letterBox : redPixel) << "pixel " << x << ", " << y;
        }
    }
}

// One zero or negative side is enough, even when the other is valid. A negative size must not
// reach an allocation, where it would turn into a huge unsigned number.
TEST(StageReferenceRender, EmptySizeGivesAnEmptyBuffer) {
    EXPECT_TRUE(StageReference::render(PixelBuffer::make(1, 1), StageUniforms{}, 0, 5).isEmpty());
    EXPECT_TRUE(StageReference::render(PixelBuffer::make(1, 1), StageUniforms{}, 5, -1).isEmpty());
}

}  // namespace
}  // namespace vistrel

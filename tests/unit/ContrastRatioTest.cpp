#include <gtest/gtest.h>

#include "model/ContrastRatio.hpp"

namespace vistrel {
namespace {

using Colour = ContrastRatio::Colour;

struct RatioCase {
    const char* name;
    Colour first;
    Colour second;
    double ratio;
};

// Published reference pairs: the extremes, the grey that just reaches 4.5:1
// on white (#767676), the sRGB curve's linear toe (a channel below 0.04045)
// and the primaries whose luminance weights differ most.
const RatioCase kRatios[] = {
    {"BlackOnWhite", {0, 0, 0}, {1, 1, 1}, 21.0},
    {"SameColour", {0.3, 0.6, 0.9}, {0.3, 0.6, 0.9}, 1.0},
    {"GreyAtAA", ContrastRatio::fromBytes(0x76, 0x76, 0x76), {1, 1, 1}, 4.54},
    {"LinearToe", {0.04, 0.04, 0.04}, {0, 0, 0}, (0.04 / 12.92 + 0.05) / 0.05},
    {"PureGreenOnBlack", {0, 1, 0}, {0, 0, 0}, 15.3},
    {"PureBlueOnBlack", {0, 0, 1}, {0, 0, 0}, 2.44},
    {"ChannelsOutOfRangeClamp", {2.0, 2.0, 2.0}, {-1.0, -1.0, -1.0}, 21.0},
};

TEST(ContrastRatioTest, MatchesTheReferencePairsInEitherOrder) {
    for (const RatioCase& c : kRatios) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(ContrastRatio::between(c.first, c.second), c.ratio, 0.01);
        EXPECT_NEAR(ContrastRatio::between(c.second, c.first), c.ratio, 0.01);
    }
}

TEST(ContrastRatioTest, LuminanceWeighsGreenMostAndBlueLeast) {
    EXPECT_NEAR(ContrastRatio::relativeLuminance({1, 0, 0}), 0.2126, 1e-9);
    EXPECT_NEAR(ContrastRatio::relativeLuminance({0, 1, 0}), 0.7152, 1e-9);
    EXPECT_NEAR(ContrastRatio::relativeLuminance({0, 0, 1}), 0.0722, 1e-9);
    // The curve meets itself at the seam between its two pieces.
    EXPECT_NEAR(ContrastRatio::relativeLuminance({0.04045, 0, 0}) / 0.2126, 0.04045 / 12.92, 1e-6);
}

}  // namespace
}  // namespace vistrel

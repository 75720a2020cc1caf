/*
 * Renders small fixed pictures with the stage program on a real OpenGL ES context and compares the
 * pixels read back with what StageReference computes on the CPU from the same source and uniforms.
 * A single renderer, made before the first test, serves the table tests and several others, so a
 * test uploads its own source before it draws. Two parameterised tables cover the uniforms, the
 * second once per crisp scaling mode. Further tests alter the shader text to prove that the
 * comparison notices, or hand a renderer of their own unusable input and expect an error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "model/StageScalingMode.hpp"
#include "platform/gl/GlStageRenderer.hpp"
#include "stage/StageReference.hpp"

namespace vistrel {
namespace {

// ---- Shared renderer ---------------------------------------------------------

// One EGL context for the whole run; it is created before the first test and
// destroyed after the last, while the driver is still loaded.
class GlEnvironment : public ::testing::Environment {
public:
    // A failure is stored here instead of asserted, so that each test built on GlStageTest reports
    // it under its own name.
    void SetUp() override {
        auto created = GlStageRenderer::create();
        if (created) {
            renderer.emplace(std::move(created).value());
        } else {
            failure = created.error().message;
        }
    }
    // Without this reset the static optional would live until static destruction, after main has
    // returned.
    void TearDown() override { renderer.reset(); }

    // Static, because the fixture reaches it through the class name and holds no pointer to the
    // environment object. It is empty before SetUp, after TearDown and when creation failed.
    static inline std::optional<GlStageRenderer> renderer;
    static inline std::string failure;
};

// The variable exists only so that the registration runs during static initialisation, before main
// starts the tests. GoogleTest takes ownership of the environment object, so nothing here may
// delete it.
const auto* const glEnvironment = ::testing::AddGlobalTestEnvironment(new GlEnvironment);

// Every test needs real OpenGL ES. A machine without it fails the tests
// rather than skipping them, so a broken driver set-up cannot pass unseen.
class GlStageTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so renderer() is not reached
    // with an empty optional.
    void SetUp() override {
        ASSERT_TRUE(GlEnvironment::renderer.has_value())
            << "No OpenGL ES 3.0 context through EGL: " << GlEnvironment::failure
            << ". The gl tests need Mesa (bash scripts/setup installs it).";
    }
    // Dereferences without a check and relies on the assertion in SetUp having passed.
    GlStageRenderer& renderer() { return *GlEnvironment::renderer; }
};

// ---- Pictures and comparison -------------------------------------------------

void putPixel(PixelBuffer& image, int x, int y, int r, int g, int b, int a = 255) {
    // The arguments come as red, green, blue, but the bytes are stored blue first: (200, 90, 30)
    // becomes 30, 90, 200, 255. No bounds are checked, so x and y must lie inside the image.
    std::uint8_t* p = image.row(y) + x * 4;
    p[0] = static_cast<std::uint8_t>(b);
    p[1] = static_cast<std::uint8_t>(g);
    p[2] = static_cast<std::uint8_t>(r);
    p[3] = static_cast<std::uint8_t>(a);
}

// 16 x 12 and asymmetric on both axes, so a mirrored or channel-swapped
// result cannot match: primaries along the top, grey and colour gradients in
// the middle, hard black/white and yellow/cyan edges at the bottom.
PixelBuffer testPicture() {
    PixelBuffer image = PixelBuffer::make(16, 12);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 16; ++x) {
            if (y < 4) {
                // Four blocks of four pixels: red, green, blue, and then white, because block 3
                // switches on all three channels.
                const int block = x / 4;
                const int r = block == 0 || block == 3 ? 255 : 0;
                const int g = block == 1 || block == 3 ? 255 : 0;
                const int b = block == 2 || block == 3 ? 255 : 0;
                putPixel(image, x, y, r, g, b);
            } else if (y < 8) {
                // The factors keep each channel within a byte: red runs from 0 to 255, green from
                // 20 to 200 and blue from 255 down to 30.
                putPixel(image, x, y, x * 17, (y - 4) * 60 + 20, 255 - x * 15);
            } else if (x < 8) {
                // Squares of 2 x 2 pixels: at (0, 8) the sum is 0 + 4, even, so white; at (2, 8)
                // it is 1 + 4, so black.
                const bool white = ((x / 2) + (y / 2)) % 2 == 0;
                putPixel(image, x, y, white ? 255 : 0, white ? 255 : 0, white ? 255 : 0);
            } else {
                // Green is 230 on both sides, so this edge shows in red and blue alone.
                const bool yellow = x < 12;
                putPixel(image, x, y, yellow ? 250 : 10, 230, yellow ? 20 : 240);
            }
        }
    }
    return image;
}

// The three colour values differ, so swapped channels would show even in a single pixel.
PixelBuffer onePixelPicture() {
    PixelBuffer image = PixelBuffer::make(1, 1);
    putPixel(image, 0, 0, 200, 90, 30);
    return image;
}

// The largest difference is the first member on purpose of use: {255} builds a result that exceeds
// the limits the tests set. The channel counts in byte order, 0 for blue to 3 for alpha.
struct Difference {
    int largest = 0;
    int x = -1;
    int y = -1;
    int channel = -1;
    int got = 0;
    int expected = 0;
};

// The check on x must come first, since a default channel of -1 would index before the start of
// the names.
std::ostream& operator<<(std::ostream& out, const Difference& d) {
    static const char* const names[] = {"blue", "green", "red", "alpha"};
    if (d.x < 0) return out << "no difference";
    return out << "largest difference " << d.largest << "/255 at (" << d.x << ", " << d.y << ") "
               << names[d.channel] << ": GL " << d.got << ", reference " << d.expected;
}

// Walks the size of the expected image and reads the other one at the same places, so that one
// must be at least as large. Alpha is compared like the colours.
Difference compare(const PixelBuffer& got, const PixelBuffer& expected) {
    Difference worst;
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            for (int c = 0; c < 4; ++c) {
                const int g = got.row(y)[x * 4 + c];
                const int e = expected.row(y)[x * 4 + c];
                // The first byte is taken even when it matches, so that a position is filled in
                // for any image that has pixels. After that only a strictly larger difference
                // replaces it: with differences 0, 3, 3 the second byte is reported.
                if (std::abs(g - e) > worst.largest || worst.x < 0) {
                    worst = {std::abs(g - e), x, y, c, g, e};
                }
            }
        }
    }
    return worst;
}

// The limit is inclusive: against a reference value of 100, results from 98 to 102 pass.
constexpr int kTolerance = 2;  // of 255

// Both rectangles are origin and then size, as fractions of the source or the target. The scaling
// mode is not set here and keeps its default from StageUniforms; scaled() sets it where a test
// needs one.
StageUniforms uniforms(std::array<float, 4> uv, std::array<float, 4> dst, std::array<float, 2> tex,
                       float scale, float filter) {
    StageUniforms u;
    u.uvRect = uv;
    u.dstRect = dst;
    u.texSize = tex;
    u.scaleAndFilter = {scale, filter};
    return u;
}

// ---- The program against the CPU reference ------------------------------------

enum class Picture { testPicture, onePixel };

// The name becomes part of the test's name, so it must be unique within the table and consist of
// letters, digits and underscores.
struct ReferenceCase {
    const char* name;
    Picture picture;
    StageUniforms uniforms;
    int width;
    int height;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as raw bytes.
void PrintTo(const ReferenceCase& c, std::ostream* out) { *out << c.name; }

// WithParamInterface adds the parameter to a fixture that already derives from Test.
class StageProgramMatchesReference : public GlStageTest, public ::testing::WithParamInterface<ReferenceCase> {};

TEST_P(StageProgramMatchesReference, WithinTwoLevels) {
    const auto& c = GetParam();
    const PixelBuffer source = c.picture == Picture::onePixel ? onePixelPicture() : testPicture();
    // Uploaded for each case, because the shared renderer may still hold the picture of an earlier
    // test.
    ASSERT_TRUE(renderer().setSourceImage(source)) << "upload failed";
    auto drawn = renderer().render(c.uniforms, c.width, c.height);
    ASSERT_TRUE(drawn) << drawn.error().message;
    const PixelBuffer expected = StageReference::render(source, c.uniforms, c.width, c.height);
    // The sizes are asserted before comparing, since compare() reads the drawn image by the
    // dimensions of the expected one.
    ASSERT_EQ(drawn.value().width, c.width);
    ASSERT_EQ(drawn.value().height, c.height);
    const Difference d = compare(drawn.value(), expected);
    EXPECT_LE(d.largest, kTolerance) << d;
}

constexpr std::array<float, 4> kWhole{0.0f, 0.0f, 1.0f, 1.0f};
// This is the size of testPicture(). It is a uniform of its own and need not match the uploaded
// image: one case pairs it with the one-pixel picture to keep sharpening on.
constexpr std::array<float, 2> kTex{16.0f, 12.0f};
// Half of each axis, so a quarter of the area: 8 x 6 texels of the test picture. On a 40 x 30
// target that is 5 pixels a texel, whatever scale the case passes, because the scale uniform is
// chosen independently of the geometry.
constexpr std::array<float, 4> kCentreQuarter{0.25f, 0.25f, 0.5f, 0.5f};
constexpr std::array<float, 4> kCentreThird{1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f};
// Pixel centres of a 32-pixel axis are at (i + 0.5) / 32, exact in binary.
constexpr float kCentre8Of32 = 8.5f / 32.0f;

// A row demands only that GL and the reference agree; what its name says about the result is not
// checked separately. In the row with edges on pixel centres, the left edge is 8.5 / 32 and the
// right one 8.5 / 32 + 0.5 = 24.5 / 32, the centre of pixel 24, so both edges put the inclusive
// comparison to the test.
INSTANTIATE_TEST_SUITE_P(
    Table, StageProgramMatchesReference,
    ::testing::Values(
        ReferenceCase{"plainCopyAtScaleOne", Picture::testPicture, uniforms(kWhole, kWhole, kTex, 1.0f, 0.0f), 16, 12},
        ReferenceCase{"magnifiedAtThresholdUnsharpened", Picture::testPicture,
                      uniforms(kCentreQuarter, kWhole, kTex, 1.35f, 0.0f), 40, 30},
        ReferenceCase{"sharpenedAt1_5", Picture::testPicture,
                      uniforms({0.1f, 0.1f, 0.66f, 0.66f}, kWhole, kTex, 1.5f, 0.0f), 40, 30},
        ReferenceCase{"sharpenedAt2", Picture::testPicture, uniforms(kCentreQuarter, kWhole, kTex, 2.0f, 0.0f), 40,
                      30},
        ReferenceCase{"sharpenedAt3", Picture::testPicture, uniforms(kCentreThird, kWhole, kTex, 3.0f, 0.0f), 48,
                      36},
        ReferenceCase{"sharpenedAt4TopLeftCorner", Picture::testPicture,
                      uniforms({0.0f, 0.0f, 0.25f, 0.25f}, kWhole, kTex, 4.0f, 0.0f), 64, 48},
        ReferenceCase{"sharpenedAt4BottomRightCorner", Picture::testPicture,
                      uniforms({0.75f, 0.75f, 0.25f, 0.25f}, kWhole, kTex, 4.0f, 0.0f), 64, 48},
        ReferenceCase{"smartInvertSharpened", Picture::testPicture, uniforms(kCentreThird, kWhole, kTex, 3.0f, 1.0f),
                      48, 36},
        ReferenceCase{"yellowOnBlackSharpened", Picture::testPicture,
                      uniforms(kCentreThird, kWhole, kTex, 3.0f, 2.0f), 48, 36},
        ReferenceCase{"yellowOnBlackPlain", Picture::testPicture, uniforms(kWhole, kWhole, kTex, 1.0f, 2.0f), 32, 24},
        ReferenceCase{"amberNight", Picture::testPicture, uniforms(kWhole, kWhole, kTex, 2.0f, 3.0f), 32, 24},
        ReferenceCase{"grayscale", Picture::testPicture, uniforms(kWhole, kWhole, kTex, 2.0f, 4.0f), 32, 24},
        ReferenceCase{"filter1_4IsSmartInvert", Picture::testPicture, uniforms(kWhole, kWhole, kTex, 1.0f, 1.4f), 16,
                      12},
        ReferenceCase{"filter0_6IsSmartInvert", Picture::testPicture, uniforms(kWhole, kWhole, kTex, 1.0f, 0.6f), 16,
                      12},
        ReferenceCase{"filter5IsUnchanged", Picture::testPicture, uniforms(kWhole, kWhole, kTex, 1.0f, 5.0f), 16, 12},
        ReferenceCase{"negativeFilterIsUnchanged", Picture::testPicture, uniforms(kWhole, kWhole, kTex, 1.0f, -0.7f),
                      16, 12},
        ReferenceCase{"letterBoxedDestination", Picture::testPicture,
                      uniforms(kWhole, {0.2f, 0.1f, 0.55f, 0.7f}, kTex, 2.0f, 0.0f), 40, 30},
        ReferenceCase{"letterBoxedAndFiltered", Picture::testPicture,
                      uniforms(kWhole, {0.2f, 0.1f, 0.55f, 0.7f}, kTex, 2.0f, 2.0f), 40, 30},
        // Destination edges on pixel centres: those pixels are inside.
        ReferenceCase{"destinationEdgesOnPixelCentres", Picture::testPicture,
                      uniforms(kWhole, {kCentre8Of32, kCentre8Of32, 0.5f, 0.5f}, kTex, 2.0f, 0.0f), 32, 32},
        // One column lies exactly on a zero-width destination; it samples
        // the left edge of the visible source instead of dividing by zero.
        ReferenceCase{"zeroWidthDestination", Picture::testPicture,
                      uniforms(kCentreQuarter, {kCentre8Of32, 0.0f, 0.0f, 1.0f}, kTex, 2.0f, 0.0f), 32, 24},
        ReferenceCase{"zeroHeightDestination", Picture::testPicture,
                      uniforms(kCentreQuarter, {0.0f, kCentre8Of32, 1.0f, 0.0f}, kTex, 2.0f, 0.0f), 24, 32},
        ReferenceCase{"uvBeyondTheImageClamps", Picture::testPicture,
                      uniforms({-0.25f, -0.3f, 1.5f, 1.6f}, kWhole, kTex, 1.0f, 0.0f), 40, 30},
        ReferenceCase{"uvBeyondTheImageSharpened", Picture::testPicture,
                      uniforms({-0.25f, -0.3f, 1.5f, 1.6f}, kWhole, kTex, 3.0f, 0.0f), 40, 30},
        ReferenceCase{"texSizeOneWideTurnsSharpeningOff", Picture::testPicture,
                      uniforms(kCentreQuarter, kWhole, {1.0f, 12.0f}, 3.0f, 0.0f), 40, 30},
        ReferenceCase{"onePixelTexture", Picture::onePixel, uniforms(kWhole, kWhole, {1.0f, 1.0f}, 3.0f, 0.0f), 8, 6},
        ReferenceCase{"onePixelTextureSharpenedAnyway", Picture::onePixel,
                      uniforms(kWhole, kWhole, {16.0f, 12.0f}, 4.0f, 2.0f), 8, 6}),
    [](const auto& info) { return info.param.name; });

// ---- The pixel and edge scalings against the CPU reference ----------------------

// The pixel scaling picks texels, so without a filter GL and the reference
// agree exactly; the edge scaling computes in floats, within one level.
struct CrispCase {
    const char* name;
    Picture picture;
    StageUniforms uniforms;
    int width;
    int height;
};

void PrintTo(const CrispCase& c, std::ostream* out) { *out << c.name; }

// Works on a copy, so the table row stays unchanged and can be run under both modes.
StageUniforms scaled(StageUniforms u, StageScalingMode mode) {
    u.scaling[0] = shaderIndex(mode);
    return u;
}

// 12 x 9 texels from texel (2, 2) on 32 x 24 pixels: 8/3 pixels a texel, so
// no pixel centre comes near a texel boundary, where the last bit of a float
// would decide the texel.
constexpr std::array<float, 4> kTwelveByNine{2.0f / 16.0f, 2.0f / 12.0f, 0.75f, 0.75f};

// The rows leave the scaling mode open; each is drawn once with pixels and once with edges. The
// row reaching beyond the image spreads 24 texels over 48 pixels, so its pixel centres fall at a
// quarter and three quarters of a texel, clear of the boundaries: the first is at texel position
// -3.75.
const CrispCase kCrispCases[] = {
    {"atScale4", Picture::testPicture, uniforms(kWhole, kWhole, kTex, 4.0f, 0.0f), 64, 48},
    {"atScale8Over3", Picture::testPicture, uniforms(kTwelveByNine, kWhole, kTex, 8.0f / 3.0f, 0.0f), 32, 24},
    {"atScale1", Picture::testPicture, uniforms(kWhole, kWhole, kTex, 1.0f, 0.0f), 16, 12},
    {"minified", Picture::testPicture, uniforms(kWhole, kWhole, kTex, 0.5f, 0.0f), 8, 6},
    {"letterBoxedAndYellowOnBlack", Picture::testPicture,
     uniforms(kWhole, {0.25f, 0.125f, 0.5f, 0.75f}, kTex, 2.0f, 2.0f), 64, 32},
    {"smartInvert", Picture::testPicture, uniforms(kWhole, kWhole, kTex, 4.0f, 1.0f), 64, 48},
    {"grayscale", Picture::testPicture, uniforms(kWhole, kWhole, kTex, 4.0f, 4.0f), 64, 48},
    {"uvBeyondTheImageClamps", Picture::testPicture, uniforms({-0.25f, -0.25f, 1.5f, 1.5f}, kWhole, kTex, 3.0f, 0.0f),
     48, 36},
    {"onePixelTexture", Picture::onePixel, uniforms(kWhole, kWhole, {1.0f, 1.0f}, 4.0f, 0.0f), 8, 6},
};

class CrispScalingMatchesReference : public GlStageTest, public ::testing::WithParamInterface<CrispCase> {
protected:
    // Draws the current case under the given mode and returns the worst difference. An ASSERT
    // macro cannot be used in a function that returns a value, so failures return 255, which is
    // above the limit of either test.
    Difference drawnAgainstReference(StageScalingMode mode) {
        const auto& c = GetParam();
        const PixelBuffer source = c.picture == Picture::onePixel ? onePixelPicture() : testPicture();
        const StageUniforms u = scaled(c.uniforms, mode);
        if (!renderer().setSourceImage(source)) return {255};
        auto drawn = renderer().render(u, c.width, c.height);
        if (!drawn) {
            ADD_FAILURE() << drawn.error().message;
            return {255};
        }
        return compare(drawn.value(), StageReference::render(source, u, c.width, c.height));
    }
};

TEST_P(CrispScalingMatchesReference, PixelsExactlyUnlessFiltered) {
    // Unfiltered pixels are copied texels and must match exactly. A filter calculates new colours,
    // where rounding may move a byte by one level.
    const bool filtered = StageReference::selectedFilter(GetParam().uniforms.scaleAndFilter[1]) != 0;
    const Difference d = drawnAgainstReference(StageScalingMode::pixels);
    EXPECT_LE(d.largest, filtered ? 1 : 0) << d;
}

TEST_P(CrispScalingMatchesReference, EdgesWithinOneLevel) {
    const Difference d = drawnAgainstReference(StageScalingMode::edges);
    EXPECT_LE(d.largest, 1) << d;
}

INSTANTIATE_TEST_SUITE_P(Table, CrispScalingMatchesReference, ::testing::ValuesIn(kCrispCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The comparison would notice an edge scaling that lost its triangulation:
// plain steepened bilinear differs from it where the checkerboard's corners
// meet.
TEST_F(GlStageTest, EdgeScalingWithoutItsDiagonalFailsTheComparison) {
    // Replacing the condition with false makes the shader take the same branch for every texel
    // square, whichever diagonal suits its corners.
    GlProgramSource altered = GlProgramSource::stageProgram();
    const std::string original = "if (byteDistance(p00, p11) < byteDistance(p10, p01))";
    const auto at = altered.fragment.find(original);
    // Must stop the test here: replace() with npos would throw, and an unaltered program would
    // prove nothing.
    ASSERT_NE(at, std::string::npos) << "the diagonal test moved";
    altered.fragment.replace(at, original.size(), "if (false)");
    // A renderer of its own, so that the shared one keeps the real program for the other tests.
    auto mutant = GlStageRenderer::create(altered);
    ASSERT_TRUE(mutant) << mutant.error().message;
    const PixelBuffer source = testPicture();
    const StageUniforms u = scaled(uniforms(kWhole, kWhole, kTex, 4.0f, 0.0f), StageScalingMode::edges);
    ASSERT_TRUE(mutant.value().setSourceImage(source));
    auto drawn = mutant.value().render(u, 64, 48);
    ASSERT_TRUE(drawn) << drawn.error().message;
    // The edges test allows one level, so a difference above 16 shows that the lost diagonal is
    // caught by a wide margin.
    EXPECT_GT(compare(drawn.value(), StageReference::render(source, u, 64, 48)).largest, 16);
}

// ---- Byte order and orientation ----------------------------------------------

TEST_F(GlStageTest, BgraFrameComesBackAsBgraTopRowFirst) {
    // Four different colours, one per corner, so a flip on either axis or a swap of red and blue
    // changes the bytes. The final check compares the whole byte vectors, which also requires both
    // images to have the same row length.
    PixelBuffer source = PixelBuffer::make(2, 2);
    putPixel(source, 0, 0, 255, 0, 0);
    putPixel(source, 1, 0, 0, 255, 0);
    putPixel(source, 0, 1, 0, 0, 255);
    putPixel(source, 1, 1, 255, 255, 255);
    ASSERT_TRUE(renderer().setSourceImage(source));
    auto drawn = renderer().render(uniforms(kWhole, kWhole, {2.0f, 2.0f}, 1.0f, 0.0f), 2, 2);
    ASSERT_TRUE(drawn) << drawn.error().message;
    // Pixel centres meet texel centres, so the copy is exact.
    EXPECT_EQ(drawn.value().bgra, source.bgra);
}

TEST_F(GlStageTest, PaddedRowsUploadLikePackedOnes) {
    const PixelBuffer packed = testPicture();
    const StageUniforms u = uniforms(kCentreQuarter, kWhole, kTex, 3.0f, 0.0f);
    // With 8 bytes of padding a row is 72 bytes, or 18 whole pixels; with 3 it is 67 bytes, which
    // no count of 4-byte pixels can express.
    for (const int padding : {8, 3}) {  // 3 is not a whole pixel: the rows are repacked
        PixelBuffer padded;
        padded.width = packed.width;
        padded.height = packed.height;
        padded.bytesPerRow = packed.width * 4 + padding;
        // The filler is not zero, so padding mistaken for pixels would show up as a colour. The
        // cast makes the multiplication run in size_t instead of int.
        padded.bgra.assign(static_cast<std::size_t>(padded.bytesPerRow) * padded.height, 0x5A);
        // Copies just the 64 bytes of real pixels in each row and leaves the filler behind them in
        // place.
        for (int y = 0; y < packed.height; ++y) std::copy_n(packed.row(y), packed.width * 4, padded.row(y));
        ASSERT_TRUE(renderer().setSourceImage(padded)) << "padding " << padding;
        auto drawn = renderer().render(u, 32, 24);
        ASSERT_TRUE(drawn) << drawn.error().message;
        // The reference is given the packed picture, so the padding can influence only the GL
        // side.
        const Difference d = compare(drawn.value(), StageReference::render(packed, u, 32, 24));
        EXPECT_LE(d.largest, kTolerance) << "padding " << padding << ": " << d;
    }
}

// ---- The comparison notices a changed program ----------------------------------

TEST_F(GlStageTest, ChangedFilterConstantFailsTheComparison) {
    // This shows that the tolerance is tight enough: for a luminance of 1 the constant gives about
    // 235 before the change and 230 after it, a gap of some 5 levels against the 2 allowed.
    GlProgramSource altered = GlProgramSource::stageProgram();
    const std::string original = "lum * 0.92";
    const auto at = altered.fragment.find(original);
    ASSERT_NE(at, std::string::npos) << "the yellow-on-black constant moved";
    altered.fragment.replace(at, original.size(), "lum * 0.90");

    auto mutant = GlStageRenderer::create(altered);
    ASSERT_TRUE(mutant) << mutant.error().message;
    const PixelBuffer source = testPicture();
    // The filter value 2 selects the yellow-on-black branch, the one that uses the altered
    // constant; with another filter the change would stay invisible.
    const StageUniforms u = uniforms(kWhole, kWhole, kTex, 1.0f, 2.0f);
    ASSERT_TRUE(mutant.value().setSourceImage(source));
    auto drawn = mutant.value().render(u, 32, 24);
    ASSERT_TRUE(drawn) << drawn.error().message;
    const Difference d = compare(drawn.value(), StageReference::render(source, u, 32, 24));
    EXPECT_GT(d.largest, kTolerance) << "a 0.92 -> 0.90 change went unnoticed";
    // Channel 1 is green in the blue-first byte order.
    EXPECT_EQ(d.channel, 1) << "only green carries the changed constant: " << d;
}

// ---- Failures come back as errors --------------------------------------------

TEST_F(GlStageTest, BrokenProgramTextReportsTheCompilerLog) {
    // The line is added at the end, so the rest of the program stays valid and the error can come
    // only from it.
    GlProgramSource broken = GlProgramSource::stageProgram();
    broken.fragment += "\nthis is not GLSL;\n";
    auto result = GlStageRenderer::create(broken);
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().message.find("stageFragment"), std::string::npos) << result.error().message;
    EXPECT_NE(result.error().message.find("does not compile: "), std::string::npos) << result.error().message;
    // The fixed phrase has 18 characters, so the message must be longer than 58; the 40 to spare
    // cover the program's name and leave a shorter message, one without a log, to fail.
    EXPECT_GT(result.error().message.size(), std::string("does not compile: ").size() + 40)
        << "the compiler's log is missing: " << result.error().message;
}

TEST_F(GlStageTest, UniformBlockOfAnotherLayoutIsRefused) {
    GlProgramSource shifted = GlProgramSource::stageProgram();
    // Two vec4 rectangles fill bytes 0 to 31, so texSize starts at byte 32 and scaleAndFilter at
    // 40. Widening texSize to 16 bytes moves its neighbour, and a block filled by the old offsets
    // would then be read wrongly.
    const std::string member = "vec2 texSize;";
    const auto at = shifted.fragment.find(member);
    ASSERT_NE(at, std::string::npos);
    shifted.fragment.replace(at, member.size(), "vec4 texSize;");  // pushes scaleAndFilter to byte 48
    auto result = GlStageRenderer::create(shifted);
    ASSERT_FALSE(result);
    // Checks the reason as well, so that a refusal for some other cause, such as a compile error,
    // does not pass.
    EXPECT_NE(result.error().message.find("uniform block"), std::string::npos) << result.error().message;
}

TEST_F(GlStageTest, UnusableInputsAreErrorsNotCrashes) {
    // A new renderer is needed, because the shared one may already hold an image and a finished
    // draw. The order of the checks counts: the first two only mean something before any upload
    // has succeeded.
    auto fresh = GlStageRenderer::create();
    ASSERT_TRUE(fresh) << fresh.error().message;
    GlStageRenderer& r = fresh.value();
    const StageUniforms u;

    EXPECT_FALSE(r.readPixels()) << "read back before any draw";
    EXPECT_FALSE(r.draw(u, 8, 8)) << "draw without a source image";
    EXPECT_FALSE(r.setSourceImage(PixelBuffer{})) << "empty image";

    PixelBuffer shortImage = PixelBuffer::make(4, 4);
    // A 4 x 4 image needs 64 bytes and only 20 remain, while width, height and row length still
    // claim the full size.
    shortImage.bgra.resize(20);
    EXPECT_FALSE(r.setSourceImage(shortImage)) << "byte vector shorter than the size";

    PixelBuffer narrowRows = PixelBuffer::make(4, 4);
    // Four pixels need 16 bytes a row. The byte vector keeps its full 64 bytes, so the row length
    // is the only thing wrong here.
    narrowRows.bytesPerRow = 8;
    EXPECT_FALSE(r.setSourceImage(narrowRows)) << "rows narrower than the width";

    // A valid image has to be in place first; otherwise the draws below would be refused for lack
    // of a source instead of for their target size.
    ASSERT_TRUE(r.setSourceImage(testPicture()));
    EXPECT_FALSE(r.draw(u, 0, 10)) << "zero-width target";
    EXPECT_FALSE(r.draw(u, 10, -1)) << "negative-height target";
    // The width is 1,048,576 pixels, while the height is kept small so that the width alone is out
    // of range.
    EXPECT_FALSE(r.draw(u, 1 << 20, 4)) << "target beyond the driver's limit";
    EXPECT_FALSE(r.readPixels()) << "a failed draw leaves nothing to read";

    // And the renderer still works afterwards.
    auto drawn = r.render(u, 16, 12);
    // No new upload comes before this draw, so it also shows that the image survived the refused
    // draws.
    ASSERT_TRUE(drawn) << drawn.error().message;
    EXPECT_EQ(drawn.value().width, 16);
}

}  // namespace
}  // namespace vistrel

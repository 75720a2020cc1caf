/*
 * Checks the pictures CpuStageExecutor draws, by byte comparison. Table rows pair a source with
 * uniforms and an output size; each row is drawn on the AVX2 and the portable kernel and compared
 * with StageReference within a small tolerance, then the kernels are compared with each other
 * exactly. Further tables draw only part of a picture, or change a box of the source and ask which
 * output area reads it. The remaining tests cover thread counts, one executor reused across
 * changing frames and uniforms, and sizes that are not positive. The tables are built during
 * static initialisation, so their order in the file matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "CpuTestPictures.hpp"
#include "model/StageScalingMode.hpp"
#include "platform/cpu/CpuStageExecutor.hpp"
#include "stage/StageReference.hpp"
#include "stage/StageTransform.hpp"

namespace vistrel {
namespace {

using testing::compareBytes;
using testing::makeUniforms;
using testing::noisePicture;

constexpr int kTolerance = 1;  // of 255
// Stands for a broken uniform, both as a filter and as a texture coordinate. NaN compares false
// with everything, so kernel code written as a chain of comparisons must still land in the same
// branch as the reference.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The stage's own parameters for a capture of srcW x srcH points shown on an
// outW x outH screen, magnified by `scale` about the capture's centre.
StageUniforms magnified(double scale, float filter, int srcW, int srcH, int outW, int outH) {
    // The snapshot goes through StageTransform instead of being turned into uniforms by hand, so
    // the cases use the same geometry code as the stage.
    StageTransformSnapshot snapshot;
    snapshot.active = true;
    snapshot.captureRect = {0, 0, static_cast<double>(srcW), static_cast<double>(srcH)};
    snapshot.screenGlobalRect = {0, 0, static_cast<double>(outW), static_cast<double>(outH)};
    // The visible part cannot be larger than the capture. With 161 x 97 shown on 203 x 141, scale
    // 3 gives about 67.7 x 47 points starting at (46.7, 25), while scale 1 would ask for 203 x 141
    // and is cut to the whole capture.
    const double w = std::min<double>(outW / scale, srcW);
    const double h = std::min<double>(outH / scale, srcH);
    snapshot.visibleSourceRect = {(srcW - w) / 2, (srcH - h) / 2, w, h};
    // The scale is taken from the fit and not from the argument, because the limit above can leave
    // a visible part whose fitted scale differs from the one asked for.
    const auto fit = StageTransform::computeDstAndScale(snapshot.visibleSourceRect, snapshot.screenGlobalRect);
    snapshot.destinationRect = fit.dst;
    snapshot.effectiveScale = fit.scale;
    StageUniforms u = StageTransform::buildUniforms(snapshot, VisionFilterMode::normal);
    u.texSize = {static_cast<float>(srcW), static_cast<float>(srcH)};
    // Written over the value built for the normal filter, as a raw float. That lets the table pass
    // numbers that no VisionFilterMode is asked for here, such as 1.4, -1 or NaN. It has to follow
    // buildUniforms, which would otherwise replace it.
    u.scaleAndFilter[1] = filter;
    return u;
}

// Takes the uniforms by value, so a shared constant such as kLetterBoxed can be passed in and
// stays as it was for the other rows.
StageUniforms scaledBy(StageUniforms u, StageScalingMode mode) {
    u.scaling[0] = shaderIndex(mode);
    return u;
}

// shortBytes keeps the declared width and height but holds only half the bytes they call for;
// onePixel is a fixed single texel that ignores the size in the case.
enum class Source { noise, onePixel, shortBytes };

// srcWidth and srcHeight size the buffer, while the uniforms carry their own texture size. The two
// may disagree on purpose, as in onePixelSourceClaimingMore, where a 1 x 1 buffer is described as
// 5 x 5. width and height are the output size.
struct ExecutorCase {
    std::string name;
    Source source;
    int srcWidth;
    int srcHeight;
    StageUniforms uniforms;
    int width;
    int height;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ExecutorCase. Without it a failing case would be printed as a dump of the struct's bytes.
void PrintTo(const ExecutorCase& c, std::ostream* out) { *out << c.name; }

PixelBuffer sourceFor(const ExecutorCase& c) {
    switch (c.source) {
        case Source::onePixel: {
            PixelBuffer b = PixelBuffer::make(1, 1);
            const std::uint8_t px[4] = {30, 90, 200, 255};
            std::memcpy(b.bgra.data(), px, 4);
            return b;
        }
        case Source::shortBytes: {
            PixelBuffer b = noisePicture(c.srcWidth, c.srcHeight);
            // Only the byte vector shrinks: 161 x 97 x 4 = 62468 bytes become 31234, while the
            // width and height still claim the full picture. A kernel that trusted the size alone
            // would read past the end.
            b.bgra.resize(b.bgra.size() / 2);
            return b;
        }
        case Source::noise:
            break;
    }
    return noisePicture(c.srcWidth, c.srcHeight);
}

// Sizes are odd on purpose: rows and columns that do not fill a vector group.
constexpr int kSrcW = 161;
// Counted in groups of eight floats, the width of an AVX2 register, 161 columns leave 1 over and
// an output row of 203 leaves 3, so the code for the remainder of a row is exercised too.
constexpr int kSrcH = 97;
constexpr int kOutW = 203;
constexpr int kOutH = 141;

// Names become part of the test names, so they must be unique and made of letters, digits and
// underscores. In destinationEdgesOnPixelCentres the edges are 10.5/40 and 30.5/40 across and
// 0.5/24 and 20.5/24 down, so both end columns and both end rows count and the picture is 21 x 21
// pixels.
const ExecutorCase kCases[] = {
    // Scales around the mask's threshold and far beyond its ceiling.
    {"scale1", Source::noise, kSrcW, kSrcH, magnified(1.0, 0, kSrcW, kSrcH, kOutW, kOutH), kOutW, kOutH},
    {"scale1_35", Source::noise, kSrcW, kSrcH, magnified(1.35, 0, kSrcW, kSrcH, kOutW, kOutH), kOutW, kOutH},
    {"scale1_5", Source::noise, kSrcW, kSrcH, magnified(1.5, 0, kSrcW, kSrcH, kOutW, kOutH), kOutW, kOutH},
    {"scale2", Source::noise, kSrcW, kSrcH, magnified(2.0, 0, kSrcW, kSrcH, kOutW, kOutH), kOutW, kOutH},
    {"scale3", Source::noise, kSrcW, kSrcH, magnified(3.0, 0, kSrcW, kSrcH, kOutW, kOutH), kOutW, kOutH},
    {"scale4", Source::noise, kSrcW, kSrcH, magnified(4.0, 0, kSrcW, kSrcH, kOutW, kOutH), kOutW, kOutH},
    {"scale12", Source::noise, kSrcW, kSrcH, magnified(12.0, 0, kSrcW, kSrcH, kOutW, kOutH), kOutW, kOutH},
    // Every filter, with and without the mask, and values between them.
    {"smartInvertSharpened", Source::noise, kSrcW, kSrcH, magnified(3.0, 1, kSrcW, kSrcH, kOutW, kOutH), kOutW, kOutH},
    {"yellowOnBlackSharpened", Source::noise, kSrcW, kSrcH, magnified(3.0, 2, kSrcW, kSrcH, kOutW, kOutH), kOutW,
     kOutH},
    {"amberNightSharpened", Source::noise, kSrcW, kSrcH, magnified(3.0, 3, kSrcW, kSrcH, kOutW, kOutH), kOutW, kOutH},
    {"grayscaleSharpened", Source::noise, kSrcW, kSrcH, magnified(3.0, 4, kSrcW, kSrcH, kOutW, kOutH), kOutW, kOutH},
    {"yellowOnBlackPlain", Source::noise, kSrcW, kSrcH, magnified(1.2, 2, kSrcW, kSrcH, kOutW, kOutH), kOutW, kOutH},
    {"grayscalePlain", Source::noise, kSrcW, kSrcH, magnified(1.2, 4, kSrcW, kSrcH, kOutW, kOutH), kOutW, kOutH},
    {"filter1_4IsSmartInvert", Source::noise, kSrcW, kSrcH, magnified(2.0, 1.4f, kSrcW, kSrcH, kOutW, kOutH), kOutW,
     kOutH},
    {"filter0_6IsSmartInvert", Source::noise, kSrcW, kSrcH, magnified(2.0, 0.6f, kSrcW, kSrcH, kOutW, kOutH), kOutW,
     kOutH},
    {"filter5IsNormal", Source::noise, kSrcW, kSrcH, magnified(2.0, 5.0f, kSrcW, kSrcH, kOutW, kOutH), kOutW, kOutH},
    {"filterNegativeIsNormal", Source::noise, kSrcW, kSrcH, magnified(2.0, -1.0f, kSrcW, kSrcH, kOutW, kOutH), kOutW,
     kOutH},
    {"filterNaNIsNormal", Source::noise, kSrcW, kSrcH, magnified(2.0, kNaN, kSrcW, kSrcH, kOutW, kOutH), kOutW, kOutH},
    // Letter-box on all four sides, and destinations with no width or height.
    {"letterBox", Source::noise, kSrcW, kSrcH, makeUniforms({0.2f, 0.1f, 0.5f, 0.6f}, {0.1f, 0.2f, 0.6f, 0.5f},
                                                             {kSrcW, kSrcH}, 2.5f, 0), kOutW, kOutH},
    {"zeroWidthDestination", Source::noise, kSrcW, kSrcH,
     makeUniforms({0, 0, 1, 1}, {0.5f, 0.1f, 0.0f, 0.8f}, {kSrcW, kSrcH}, 3.0f, 0), kOutW, kOutH},
    {"zeroHeightDestination", Source::noise, kSrcW, kSrcH,
     makeUniforms({0, 0, 1, 1}, {0.1f, 0.5f, 0.8f, 0.0f}, {kSrcW, kSrcH}, 3.0f, 3), kOutW, kOutH},
    // Edges through pixel centres count as inside: columns 10..30 of 40.
    {"destinationEdgesOnPixelCentres", Source::noise, kSrcW, kSrcH,
     makeUniforms({0.1f, 0.1f, 0.5f, 0.5f}, {10.5f / 40.0f, 0.5f / 24.0f, 20.0f / 40.0f, 20.0f / 24.0f},
                  {kSrcW, kSrcH}, 2.0f, 0), 40, 24},
    {"destinationOutsideTheCanvas", Source::noise, kSrcW, kSrcH,
     makeUniforms({0, 0, 1, 1}, {1.2f, 0.0f, 0.5f, 1.0f}, {kSrcW, kSrcH}, 2.0f, 0), kOutW, kOutH},
    // Texture coordinates beyond the texture read its edge texels.
    {"uvBeyondEveryEdge", Source::noise, kSrcW, kSrcH,
     makeUniforms({-0.3f, -0.2f, 1.7f, 1.5f}, {0, 0, 1, 1}, {kSrcW, kSrcH}, 2.5f, 0), kOutW, kOutH},
    {"uvWhollyPastTheEnd", Source::noise, kSrcW, kSrcH,
     makeUniforms({1.2f, 1.1f, 0.5f, 0.5f}, {0, 0, 1, 1}, {kSrcW, kSrcH}, 4.0f, 4), kOutW, kOutH},
    {"uvNaN", Source::noise, kSrcW, kSrcH, makeUniforms({kNaN, 0.0f, 1.0f, 1.0f}, {0, 0, 1, 1}, {kSrcW, kSrcH}, 2.0f, 0),
     kOutW, kOutH},
    // Shrinking: a group of columns spans more texels than a vector holds.
    {"minified", Source::noise, kSrcW, kSrcH, makeUniforms({0, 0, 1, 1}, {0, 0, 1, 1}, {kSrcW, kSrcH}, 0.4f, 0), 67,
     41},
    {"mirrored", Source::noise, kSrcW, kSrcH,
     makeUniforms({1.0f, 1.0f, -0.5f, -0.5f}, {0, 0, 1, 1}, {kSrcW, kSrcH}, 2.0f, 0), kOutW, kOutH},
    // Tiny sources: the mask's taps clamp onto the same texels.
    {"onePixelSource", Source::onePixel, 1, 1, makeUniforms({0, 0, 1, 1}, {0, 0, 1, 1}, {1, 1}, 4.0f, 0), 33, 17},
    {"onePixelSourceClaimingMore", Source::onePixel, 1, 1,
     makeUniforms({0, 0, 1, 1}, {0, 0, 1, 1}, {5, 5}, 4.0f, 1), 33, 17},
    {"twoByThreeSource", Source::noise, 2, 3, makeUniforms({0, 0, 1, 1}, {0, 0, 1, 1}, {2, 3}, 12.0f, 0), 37, 29},
    {"oneColumnOutput", Source::noise, kSrcW, kSrcH, magnified(3.0, 0, kSrcW, kSrcH, 1, 9), 1, 9},
    // An incomplete texture samples as opaque black.
    {"sourceShorterThanItsSize", Source::shortBytes, kSrcW, kSrcH, magnified(3.0, 1, kSrcW, kSrcH, kOutW, kOutH),
     kOutW, kOutH},
};

// Every case again in the pixel and the edge scaling: the same letter-box,
// clamping, tiny sources and filters must hold there too.
std::vector<ExecutorCase> withEveryScaling() {
    // Each row of the table yields three entries: the row unchanged, then one copy for each of the
    // two other scalings, with the scaling's name added so that test names stay unique.
    std::vector<ExecutorCase> all;
    for (const ExecutorCase& c : kCases) {
        all.push_back(c);
        for (const StageScalingMode mode : {StageScalingMode::pixels, StageScalingMode::edges}) {
            ExecutorCase crisp = c;
            crisp.name += "_" + std::string(rawValue(mode));
            crisp.uniforms.scaling[0] = shaderIndex(mode);
            all.push_back(crisp);
        }
    }
    // A fractional scale whose pixel centres stay clear of texel boundaries.
    for (const StageScalingMode mode : {StageScalingMode::pixels, StageScalingMode::edges}) {
        all.push_back({"scale8Over3_" + std::string(rawValue(mode)), Source::noise, kSrcW, kSrcH,
                       makeUniforms({0.25f, 0.25f, 0.5f, 0.5f}, {0, 0, 1, 1}, {kSrcW, kSrcH}, 8.0f / 3.0f, 0),
                       kOutW, kOutH});
        // makeUniforms has no argument for the scaling, so it is set on the entry just added.
        all.back().uniforms.scaling[0] = shaderIndex(mode);
    }
    return all;
}

// Must stay below kCases: objects in one source file are initialised in the order they are
// defined, and building this list any earlier would read rows that do not exist yet.
const std::vector<ExecutorCase> kAllCases = withEveryScaling();

// The pixel scaling copies bytes; only a filter's arithmetic may round.
int toleranceFor(const StageUniforms& u) {
    // Both values go through the reference's own selectors, so an odd filter number is judged as
    // the reference would draw it. For example, a pixel-scaling case whose filter resolves to 0
    // must match exactly, and the same case with filter 3 may be off by one if that resolves to a
    // real filter.
    const bool copies = StageReference::selectedScaling(u.scaling[0]) == 1 &&
                        StageReference::selectedFilter(u.scaleAndFilter[1]) == 0;
    return copies ? 0 : kTolerance;
}

// ---- Against the reference, on each kernel -----------------------------------

class ExecutorMatchesReference
    : public ::testing::TestWithParam<std::tuple<ExecutorCase, CpuKernelPath>> {};

TEST_P(ExecutorMatchesReference, PixelForPixel) {
    const auto& [c, path] = GetParam();
    // Decided before the executor is built, so a machine without AVX2 reports a skip and not a
    // failure. The portable half of the table still runs there.
    if (path == CpuKernelPath::avx2 && !CpuStageExecutor::avx2Available()) {
        GTEST_SKIP() << "this processor has no AVX2";
    }
    const PixelBuffer source = sourceFor(c);
    CpuStageExecutor executor({.threads = 2, .path = path});
    // Guards against a silent fallback: if the executor chose another kernel than the one asked
    // for, the comparison could pass without having tested this path.
    ASSERT_EQ(executor.activePath(), path);
    const PixelBuffer got = executor.render(source, c.uniforms, c.width, c.height);
    const PixelBuffer expected = StageReference::render(source, c.uniforms, c.width, c.height);
    // The sizes are settled first and stop the test on a mismatch, since comparing bytes only
    // means something between pictures of the same shape.
    ASSERT_EQ(got.width, expected.width);
    ASSERT_EQ(got.height, expected.height);
    EXPECT_LE(compareBytes(got, expected).largest, toleranceFor(c.uniforms)) << compareBytes(got, expected);
}

std::string pathName(CpuKernelPath path) { return path == CpuKernelPath::avx2 ? "avx2" : "portable"; }

INSTANTIATE_TEST_SUITE_P(Table, ExecutorMatchesReference,
                         ::testing::Combine(::testing::ValuesIn(kAllCases),
                                            ::testing::Values(CpuKernelPath::avx2, CpuKernelPath::portable)),
                         [](const auto& info) {
                             return std::get<0>(info.param).name + "_" + pathName(std::get<1>(info.param));
                         });

// ---- The two kernels, the thread count and the row range ---------------------

// The kernels perform the same operations in the same order, so they must
// agree exactly; a tolerance would hide a lane mix-up on flat regions.
TEST(CpuStageExecutor, Avx2AndPortableKernelsGiveTheSameBytes) {
    if (!CpuStageExecutor::avx2Available()) GTEST_SKIP() << "this processor has no AVX2";
    // One thread each, so that a difference can only come from the kernels. Both executors live
    // through the whole loop, so each case also meets whatever the case before left in their
    // caches.
    CpuStageExecutor avx2({.threads = 1, .path = CpuKernelPath::avx2});
    CpuStageExecutor portable({.threads = 1, .path = CpuKernelPath::portable});
    for (const auto& c : kAllCases) {
        SCOPED_TRACE(c.name);
        const PixelBuffer source = sourceFor(c);
        const PixelBuffer a = avx2.render(source, c.uniforms, c.width, c.height);
        const PixelBuffer b = portable.render(source, c.uniforms, c.width, c.height);
        // An expectation and not an assertion, so one run lists all the cases that differ, each
        // named by the trace above.
        EXPECT_EQ(compareBytes(a, b).largest, 0) << compareBytes(a, b);
    }
}

TEST(CpuStageExecutor, SplittingRowsBetweenThreadsChangesNoByte) {
    const PixelBuffer source = noisePicture(kSrcW, kSrcH);
    const StageUniforms u = magnified(3.0, 2, kSrcW, kSrcH, 401, 333);
    CpuStageExecutor one({.threads = 1});
    CpuStageExecutor three({.threads = 3});
    // If the executor lowered the count, the test would compare fewer threads than intended and
    // could prove nothing.
    ASSERT_EQ(three.threads(), 3);
    const PixelBuffer a = one.render(source, u, 401, 333);
    const PixelBuffer b = three.render(source, u, 401, 333);
    EXPECT_EQ(a.bgra, b.bgra);
}

// The area is given as rows first and then columns, each a half-open range: {{0, kOutH}, {100,
// 101}} is the single column 100 over the full height.
struct AreaCase {
    const char* name;
    StageUniforms uniforms;
    CpuArea area;
};

const StageUniforms kLetterBoxed =
    makeUniforms({0.2f, 0.1f, 0.5f, 0.6f}, {0.1f, 0.2f, 0.6f, 0.5f}, {kSrcW, kSrcH}, 2.5f, 0);

// The letter-box rows depend on where kLetterBoxed falls: columns 0 to 19 end just before its
// first picture column, while rows 5 to 59 with columns 30 to 149 cross its top and right edges.
// aBoxPastTheEdges is cut to rows 0 to 29 and columns 190 to 202. Changing the output size or the
// destination would move these borders and could leave a row testing something else.
const AreaCase kAreas[] = {
    {"someRows", magnified(2.0, 0, kSrcW, kSrcH, kOutW, kOutH), CpuArea{{40, 77}}},
    // Column runs that start and end inside a vector kernel's pair of groups.
    {"aBoxInsideThePicture", magnified(3.0, 2, kSrcW, kSrcH, kOutW, kOutH), {{20, 90}, {13, 61}}},
    {"oneColumn", magnified(3.0, 0, kSrcW, kSrcH, kOutW, kOutH), {{0, kOutH}, {100, 101}}},
    {"aBoxAcrossTheLetterBox", kLetterBoxed, {{5, 60}, {30, 150}}},
    {"aBoxInTheLetterBoxOnly", kLetterBoxed, {{0, kOutH}, {0, 20}}},
    {"aBoxPastTheEdges", magnified(1.5, 0, kSrcW, kSrcH, kOutW, kOutH), {{-5, 30}, {190, 400}}},
    // The pixel scaling copies rows it has drawn; the first row of an area
    // must be drawn, not copied from above it.
    {"pixelsABoxInsideThePicture", scaledBy(magnified(3.0, 0, kSrcW, kSrcH, kOutW, kOutH), StageScalingMode::pixels),
     {{21, 90}, {13, 61}}},
    {"pixelsFilteredSomeRows", scaledBy(magnified(4.0, 3, kSrcW, kSrcH, kOutW, kOutH), StageScalingMode::pixels),
     CpuArea{{41, 77}}},
    {"edgesABoxInsideThePicture", scaledBy(magnified(3.0, 2, kSrcW, kSrcH, kOutW, kOutH), StageScalingMode::edges),
     {{20, 90}, {13, 61}}},
    {"edgesAcrossTheLetterBox", scaledBy(kLetterBoxed, StageScalingMode::edges), {{5, 60}, {30, 150}}},
};

class ExecutorArea : public ::testing::TestWithParam<std::tuple<AreaCase, CpuKernelPath>> {};

// Exactly the area is drawn, as the whole picture would be drawn there;
// every other pixel keeps what it had.
TEST_P(ExecutorArea, DrawsOnlyTheAreaAskedFor) {
    const auto& [c, path] = GetParam();
    if (path == CpuKernelPath::avx2 && !CpuStageExecutor::avx2Available()) GTEST_SKIP() << "no AVX2";
    const PixelBuffer source = noisePicture(kSrcW, kSrcH);
    CpuStageExecutor executor({.threads = 2, .path = path});
    // The whole picture comes from the same executor and kernel, so the area can be compared with
    // it exactly, with no allowance for rounding.
    const PixelBuffer full = executor.render(source, c.uniforms, kOutW, kOutH);

    PixelBuffer part = PixelBuffer::make(kOutW, kOutH);
    // A filler in all four bytes of each pixel makes a stray write visible; the buffer is handed
    // to execute already filled because what lies outside the area must survive.
    std::fill(part.bgra.begin(), part.bgra.end(), std::uint8_t{0xAB});
    executor.execute(source, c.uniforms, part, c.area);
    // The test needs the clipped area to know which pixels to expect, but execute is given the
    // unclipped one, so that it has to cope with bounds such as -5 and 400 itself.
    const CpuArea drawn = c.area.clippedTo(kOutW, kOutH);
    int wrong = 0;
    for (int y = 0; y < kOutH; ++y) {
        for (int x = 0; x < kOutW; ++x) {
            const bool inside = y >= drawn.rows.begin && y < drawn.rows.end && x >= drawn.columns.begin &&
                                x < drawn.columns.end;
            const std::uint8_t* got = part.row(y) + static_cast<std::size_t>(x) * 4;
            const std::uint8_t* want = full.row(y) + static_cast<std::size_t>(x) * 4;
            const bool right = inside ? std::memcmp(got, want, 4) == 0
                                      : std::all_of(got, got + 4, [](auto b) { return b == 0xAB; });
            // The counter goes up for each wrong pixel, as the second operand runs whenever the
            // first is true, but only the first five are reported one by one.
            if (!right && wrong++ < 5) ADD_FAILURE() << "pixel " << x << "," << y << (inside ? " inside" : " outside");
        }
    }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, ExecutorArea,
                         ::testing::Combine(::testing::ValuesIn(kAreas),
                                            ::testing::Values(CpuKernelPath::avx2, CpuKernelPath::portable)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    (std::get<1>(info.param) == CpuKernelPath::avx2 ? "avx2" : "portable");
                         });

// The box is in source texels, as x, y, width and height, whereas the area it is turned into is in
// output pixels.
struct ChangedBoxCase {
    const char* name;
    StageUniforms uniforms;
    FrameBox box;
};

// At scale 4 about 50.8 x 35.3 texels are visible, starting near (55.1, 30.9). The box in
// sharpenedMiddle lies inside that part; the one in outsideTheVisiblePart ends at texel 10, well
// clear of it, and so covers the case where no output pixel changes.
const ChangedBoxCase kChangedBoxes[] = {
    {"sharpenedMiddle", magnified(4.0, 0, kSrcW, kSrcH, kOutW, kOutH), {75, 40, 6, 9}},
    {"sharpenedOneTexel", magnified(3.0, 1, kSrcW, kSrcH, kOutW, kOutH), {80, 48, 1, 1}},
    {"plainOneTexel", magnified(1.2, 0, kSrcW, kSrcH, kOutW, kOutH), {80, 48, 1, 1}},
    {"sourceCorner", makeUniforms({0, 0, 1, 1}, {0, 0, 1, 1}, {kSrcW, kSrcH}, 2.0f, 0), {0, 0, 3, 2}},
    {"lastColumnAndRow", makeUniforms({0, 0, 1, 1}, {0, 0, 1, 1}, {kSrcW, kSrcH}, 2.0f, 0), {kSrcW - 1, kSrcH - 1, 1, 1}},
    {"mirrored", makeUniforms({1.0f, 1.0f, -0.5f, -0.5f}, {0, 0, 1, 1}, {kSrcW, kSrcH}, 2.0f, 0), {100, 20, 7, 4}},
    {"minified", makeUniforms({0, 0, 1, 1}, {0, 0, 1, 1}, {kSrcW, kSrcH}, 0.4f, 0), {50, 50, 9, 3}},
    {"letterBoxed", kLetterBoxed, {60, 40, 10, 10}},
    {"outsideTheVisiblePart", magnified(4.0, 0, kSrcW, kSrcH, kOutW, kOutH), {0, 0, 10, 10}},
    {"pixelsOneTexel", scaledBy(magnified(3.0, 0, kSrcW, kSrcH, kOutW, kOutH), StageScalingMode::pixels),
     {80, 48, 1, 1}},
    {"pixelsLastColumnAndRow", scaledBy(makeUniforms({0, 0, 1, 1}, {0, 0, 1, 1}, {kSrcW, kSrcH}, 2.0f, 0),
                                        StageScalingMode::pixels),
     {kSrcW - 1, kSrcH - 1, 1, 1}},
    {"edgesOneTexel", scaledBy(magnified(4.0, 1, kSrcW, kSrcH, kOutW, kOutH), StageScalingMode::edges),
     {80, 48, 1, 1}},
    {"edgesSourceCorner", scaledBy(makeUniforms({0, 0, 1, 1}, {0, 0, 1, 1}, {kSrcW, kSrcH}, 2.0f, 0),
                                   StageScalingMode::edges),
     {0, 0, 3, 2}},
};

class ExecutorChangedBox : public ::testing::TestWithParam<ChangedBoxCase> {};

// Every output pixel that differs between a frame and its successor changed
// only inside `box` lies in the area the executor names for the box.
TEST_P(ExecutorChangedBox, NamesEveryPixelThatReadsTheBox) {
    const ChangedBoxCase& c = GetParam();
    const PixelBuffer before = noisePicture(kSrcW, kSrcH);
    PixelBuffer after = before;
    for (int y = c.box.y; y < c.box.y + c.box.height; ++y) {
        for (int x = c.box.x; x < c.box.x + c.box.width; ++x) {
            std::uint8_t* p = after.row(y) + static_cast<std::size_t>(x) * 4;
            // No byte equals 255 minus itself, since 255 is odd, so each colour byte in the box
            // really changes. The fourth byte is left alone.
            for (int k = 0; k < 3; ++k) p[k] = static_cast<std::uint8_t>(255 - p[k]);
        }
    }
    CpuStageExecutor executor({.threads = 1});
    const PixelBuffer a = executor.render(before, c.uniforms, kOutW, kOutH);
    const PixelBuffer b = executor.render(after, c.uniforms, kOutW, kOutH);
    // Clipped before use, so the checks below count only pixels that exist in the output.
    const CpuArea named = executor.areaReading(after, c.box, c.uniforms, kOutW, kOutH).clippedTo(kOutW, kOutH);
    int differing = 0;
    int outside = 0;
    for (int y = 0; y < kOutH; ++y) {
        for (int x = 0; x < kOutW; ++x) {
            // The drawn pictures decide what must be covered. A pixel that reads the box but comes
            // out the same is not counted, which is why the size limit further down needs some
            // slack.
            if (std::memcmp(a.row(y) + x * 4, b.row(y) + x * 4, 4) == 0) continue;
            ++differing;
            const bool inside = y >= named.rows.begin && y < named.rows.end && x >= named.columns.begin &&
                                x < named.columns.end;
            if (!inside && outside++ < 5) ADD_FAILURE() << "pixel " << x << "," << y << " changed outside the area";
        }
    }
    EXPECT_EQ(outside, 0);
    // The area is no bigger than the box's reach needs: a few pixels round
    // the changed ones, and nothing at all when no pixel changed.
    if (differing == 0) {
        EXPECT_TRUE(named.isEmpty()) << named.rows.begin << ".." << named.rows.end;
    } else {
        // Without an upper limit, naming the whole picture would pass. With 25 changed pixels the
        // area may hold 300; the full 203 x 141 = 28623 pixels would be accepted only if at least
        // 7106 had changed. The fixed 200 leaves room for the margin round very small changes.
        EXPECT_LE(named.rows.count() * named.columns.count(), differing * 4 + 200);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ExecutorChangedBox, ::testing::ValuesIn(kChangedBoxes),
                         [](const auto& info) { return std::string(info.param.name); });

// The tables and decoded rows are cached between frames; a change of
// uniforms, or a new frame of the same size, must not draw from stale ones.
TEST(CpuStageExecutor, NewUniformsAndNewFramesAreNeverDrawnFromStaleTables) {
    const PixelBuffer first = noisePicture(kSrcW, kSrcH);
    // The same size as the first frame, so nothing but the contents can tell the executor that it
    // was given a new one.
    PixelBuffer second = noisePicture(kSrcW, kSrcH);
    for (auto& b : second.bgra) b = static_cast<std::uint8_t>(255 - b);
    const StageUniforms a = magnified(3.0, 0, kSrcW, kSrcH, kOutW, kOutH);
    const StageUniforms b = magnified(1.5, 4, kSrcW, kSrcH, kOutW, kOutH);
    // Only the scaling differs from a or b: the tables of one must not serve the other.
    const StageUniforms aPixels = scaledBy(a, StageScalingMode::pixels);
    const StageUniforms aEdges = scaledBy(a, StageScalingMode::edges);
    const StageUniforms bEdges = scaledBy(b, StageScalingMode::edges);

    CpuStageExecutor executor({.threads = 2});
    // The output buffer is reused as well, so pixels that a step failed to redraw would keep the
    // previous step's picture and show up in the comparison.
    PixelBuffer out = PixelBuffer::make(kOutW, kOutH);
    // The order is the test. Most steps change either the frame or the uniforms and keep the
    // other, so a cache that watches only one of them is caught; the fourth step changes both at
    // once. Returning to a after other uniforms checks that tables from its earlier use are not
    // mixed with newer ones.
    const struct {
        const PixelBuffer* source;
        const StageUniforms* uniforms;
    } steps[] = {{&first, &a},      {&first, &b},      {&second, &b},     {&first, &a},
                 {&first, &aPixels}, {&second, &aPixels}, {&second, &aEdges}, {&first, &aEdges},
                 {&first, &bEdges},  {&first, &a}};
    for (const auto& step : steps) {
        executor.execute(*step.source, *step.uniforms, out);
        const PixelBuffer expected = StageReference::render(*step.source, *step.uniforms, kOutW, kOutH);
        // The reference keeps nothing from this executor, so a stale table shows as a difference
        // here. The tolerance is chosen for each step, since the pixel scaling without a filter
        // must match exactly.
        EXPECT_LE(compareBytes(out, expected).largest, toleranceFor(*step.uniforms)) << compareBytes(out, expected);
    }
}

// A zero width and a negative height are tried separately, each with the other side valid, so that
// both are checked on their own. The result is an empty buffer, not an exception or a huge
// allocation from a negative size.
TEST(CpuStageExecutor, NonPositiveSizesGiveAnEmptyFrame) {
    CpuStageExecutor executor({.threads = 1});
    const PixelBuffer source = noisePicture(4, 4);
    EXPECT_TRUE(executor.render(source, StageUniforms{}, 0, 10).isEmpty());
    EXPECT_TRUE(executor.render(source, StageUniforms{}, 10, -1).isEmpty());
}

}  // namespace
}  // namespace vistrel

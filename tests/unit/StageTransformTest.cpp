/*
 * Checks the stage geometry with hand-worked numbers and no running stage. The parameterised
 * suites share one shape: a struct holds the inputs and expected results, a fixture carries it,
 * the TEST_P body makes the call, and the lambda closing the table names the test. The snapshot
 * helper builds a consistent state from capture, visible part and screen, and some tests then
 * change one field to reach an edge case. Results are in source coordinates (what is captured) or
 * in screen coordinates (where it is drawn), and the scale is screen points per source point.
 */
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <string>

#include "stage/StageTransform.hpp"

namespace vistrel {
namespace {

// Compares the near corner and the size, so an error in the origin and one in the extent show up
// as separate failures. The checks are EXPECT, not ASSERT, so the remaining components are still
// reported after the first mismatch.
void expectRectNear(const Rect& actual, const Rect& expected, double tolerance = 1e-9) {
    EXPECT_NEAR(actual.minX(), expected.minX(), tolerance);
    EXPECT_NEAR(actual.minY(), expected.minY(), tolerance);
    EXPECT_NEAR(actual.width(), expected.width(), tolerance);
    EXPECT_NEAR(actual.height(), expected.height(), tolerance);
}

// ---- Letter-box fit ----------------------------------------------------------

struct FitCase {
    // Becomes the last part of the test name. GoogleTest needs such names to be unique within the
    // table and made of letters, digits and underscores, so a space or a dash here breaks
    // registration.
    const char* name;
    Rect visible;
    Rect screen;
    // In screen coordinates, including the screen's own origin, which may be negative.
    Rect expectedDst;
    double expectedScale;
};

class LetterBoxFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(LetterBoxFit, PlacesAndScales) {
    const auto& c = GetParam();
    // The scale is the smaller of screen width over visible width and screen height over visible
    // height, so the whole visible part fits. The leftover on the other axis is split evenly on
    // both sides.
    const auto fit = StageTransform::computeDstAndScale(c.visible, c.screen);
    EXPECT_DOUBLE_EQ(fit.scale, c.expectedScale);
    expectRectNear(fit.dst, c.expectedDst);
}

// First case: min(2000 / 1000, 2000 / 500) = 2, so 500 becomes 1000 high and (2000 - 1000) / 2 =
// 500 is left above it. In the sub-point cases the one-point floor applies to the division only:
// dst still uses the real size, 0.25 * 2 = 0.5 wide, starting at (1000 - 0.5) / 2 = 499.75.
INSTANTIATE_TEST_SUITE_P(
    Table, LetterBoxFit,
    ::testing::Values(
        FitCase{"wideSourceOnSquareScreen", {0, 0, 1000, 500}, {0, 0, 2000, 2000}, {0, 500, 2000, 1000}, 2.0},
        FitCase{"offsetScreenKeepsItsOrigin", {10, 10, 1000, 500}, {-2000, 300, 2000, 2000}, {-2000, 800, 2000, 1000}, 2.0},
        FitCase{"tallSourcePillarBoxes", {0, 0, 100, 400}, {0, 0, 1600, 800}, {700, 0, 200, 800}, 2.0},
        // Narrower than a point counts as one point wide: sx = 1000, sy = 2.
        FitCase{"subPointWidth", {0, 0, 0.25, 500}, {0, 0, 1000, 1000}, {499.75, 0, 0.5, 1000}, 2.0},
        // Lower than a point: sy is the screen height itself.
        FitCase{"subPointHeight", {0, 0, 500, 0.5}, {0, 0, 1000, 800}, {0, 399.5, 1000, 1}, 2.0},
        // A zero visible rectangle: scale = min(1000, 800); dst collapses to the centre.
        FitCase{"zeroVisible", {0, 0, 0, 0}, {0, 0, 1000, 800}, {500, 400, 0, 0}, 800.0}),
    [](const auto& info) { return info.param.name; });

// ---- Initial placement -------------------------------------------------------

struct PlacementCase {
    const char* name;
    StagePlacementRequest request;
    // Filled in the order capture rectangle, visible source rectangle, region flag. The flag tells
    // that a region was asked for, even if the region itself was unusable.
    StagePlacement expected;
};

class InitialPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(InitialPlacement, CaptureVisibleAndRegionFlag) {
    const auto& c = GetParam();
    // Placement first settles the capture (target clipped to the screen, or the screen itself) and
    // then picks the visible part inside it, so an error in the first rectangle usually shows in
    // the second too.
    const auto placement = StageTransform::initialPlacement(c.request);
    expectRectNear(placement.captureRect, c.expected.captureRect);
    expectRectNear(placement.visibleSourceRect, c.expected.visibleSourceRect);
    EXPECT_EQ(placement.isRegionLock, c.expected.isRegionLock);
}

// Fills the request by position, so the argument order here must follow the field order of
// StagePlacementRequest. An empty target or region is passed as {} in the table.
StagePlacementRequest request(Rect screen, Point mouse, std::optional<Rect> target, bool whole,
                              std::optional<Rect> region, ZoomFitMode fit, double ez) {
    return {screen, mouse, target, whole, region, fit, ez};
}

const Rect kScreen{0, 0, 1920, 1080};
constexpr auto kFull = ZoomFitMode::fitScreen;
constexpr auto kWidth = ZoomFitMode::fitHorizontalWidth;

// The visible size is the capture size over the zoom, centred on the pointer and then pushed back
// inside the capture. At zoom 4 the view is 480 x 270; a pointer at x = 5 would put its left edge
// at -235, which becomes 0, and one at 1919 would give 1679, which becomes 1920 - 480 = 1440. A
// region overrides the zoom: regionClippedToBase asks for 3.0, yet shows the clipped region, x 100
// to 250, as it is. On the short window k is 4 and 1080 / 4 = 270 exceeds its 100, so the height
// stays whole.
INSTANTIATE_TEST_SUITE_P(
    Table, InitialPlacement,
    ::testing::Values(
        PlacementCase{"windowAtZoomOneShowsItWhole",
                      request(kScreen, {500, 300}, Rect{400, 200, 600, 400}, false, {}, kFull, 1.0),
                      {{400, 200, 600, 400}, {400, 200, 600, 400}, false}},
        PlacementCase{"windowClippedToItsScreen",
                      request(kScreen, {1800, 100}, Rect{1700, -50, 400, 300}, false, {}, kFull, 1.0),
                      {{1700, 0, 220, 250}, {1700, 0, 220, 250}, false}},
        PlacementCase{"windowOffScreenFallsBackToScreen",
                      request(kScreen, {10, 10}, Rect{3000, 0, 100, 100}, false, {}, kFull, 1.0),
                      {kScreen, {0, 0, 1920, 1080}, false}},
        PlacementCase{"zeroSizedTargetUsesScreen",
                      request(kScreen, {960, 540}, Rect{100, 100, 0, 0}, false, {}, kFull, 2.0),
                      {kScreen, {480, 270, 960, 540}, false}},
        PlacementCase{"wholeDisplayCentresOnPointer",
                      request(kScreen, {960, 540}, {}, true, {}, kFull, 2.0),
                      {kScreen, {480, 270, 960, 540}, false}},
        PlacementCase{"wholeDisplayPinnedAtTopLeftCorner",
                      request(kScreen, {5, 5}, {}, true, {}, kFull, 4.0),
                      {kScreen, {0, 0, 480, 270}, false}},
        PlacementCase{"wholeDisplayPinnedAtBottomRightCorner",
                      request(kScreen, {1919, 1079}, {}, true, {}, kFull, 4.0),
                      {kScreen, {1440, 810, 480, 270}, false}},
        PlacementCase{"wholeDisplayIgnoresTargetBounds",
                      request(kScreen, {960, 540}, Rect{0, 0, 100, 100}, true, {}, kFull, 1.0),
                      {kScreen, kScreen, false}},
        PlacementCase{"pointerOutsideWindowCentresOnWindow",
                      request(kScreen, {10, 10}, Rect{400, 200, 800, 400}, false, {}, kFull, 2.0),
                      {{400, 200, 800, 400}, {600, 300, 400, 200}, false}},
        PlacementCase{"horizontalWidthCropsHeight",
                      // k = 1920/960 = 2: the visible part is 960 wide and 540 high.
                      request(kScreen, {500, 600}, Rect{0, 0, 960, 1080}, false, {}, kWidth, 1.0),
                      {{0, 0, 960, 1080}, {0, 330, 960, 540}, false}},
        PlacementCase{"horizontalWidthOnShortWindowKeepsWholeHeight",
                      request(kScreen, {100, 100}, Rect{0, 0, 480, 100}, false, {}, kWidth, 1.0),
                      {{0, 0, 480, 100}, {0, 0, 480, 100}, false}},
        PlacementCase{"extraZoomBelowOneActsAsOne",
                      request(kScreen, {960, 540}, {}, true, {}, kFull, 0.5),
                      {kScreen, kScreen, false}},
        PlacementCase{"regionClippedToBase",
                      request(kScreen, {0, 0}, Rect{100, 100, 500, 500}, false, Rect{50, 150, 200, 100}, kFull, 3.0),
                      {{100, 100, 500, 500}, {100, 150, 150, 100}, true}},
        PlacementCase{"regionNarrowerThan20UsesBase",
                      request(kScreen, {0, 0}, {}, true, Rect{10, 10, 19.9, 300}, kFull, 1.0),
                      {kScreen, kScreen, true}},
        PlacementCase{"regionExactly20IsKept",
                      request(kScreen, {0, 0}, {}, true, Rect{10, 10, 20, 20}, kFull, 1.0),
                      {kScreen, {10, 10, 20, 20}, true}},
        PlacementCase{"regionOutsideBaseUsesBase",
                      request(kScreen, {0, 0}, Rect{0, 0, 100, 100}, false, Rect{500, 500, 100, 100}, kFull, 1.0),
                      {{0, 0, 100, 100}, {0, 0, 100, 100}, true}}),
    [](const auto& info) { return info.param.name; });

// ---- Uniforms ----------------------------------------------------------------

StageTransformSnapshot snapshot(Rect capture, Rect visible, Rect screen) {
    // Fields not set below keep their defaults, so the region flag is whatever a fresh snapshot
    // holds. A test that depends on that flag sets it itself.
    StageTransformSnapshot s;
    s.active = true;
    s.captureRect = capture;
    s.visibleSourceRect = visible;
    s.screenGlobalRect = screen;
    // Destination and scale are derived rather than passed in, which keeps them in step with the
    // visible and screen rectangles. A test that overwrites one of them afterwards leaves the
    // other as it was.
    const auto fit = StageTransform::computeDstAndScale(visible, screen);
    s.destinationRect = fit.dst;
    s.effectiveScale = fit.scale;
    return s;
}

// The uv rectangle is the visible part relative to the capture: (350 - 100) / 1000 = 0.25 and (225
// - 100) / 500 = 0.25. The destination is relative to the screen: scale min(4, 8) = 4 makes it
// 1000 high at y 500, hence 0.25 and 0.5. These fractions are exact in binary, which is why plain
// equality works on floats.
TEST(StageUniformsBuild, NormalisesAgainstCaptureAndScreen) {
    const auto s = snapshot({100, 100, 1000, 500}, {350, 225, 500, 250}, {0, 0, 2000, 2000});
    const auto u = StageTransform::buildUniforms(s, VisionFilterMode::amberNight);
    EXPECT_EQ(u.uvRect, (std::array<float, 4>{0.25f, 0.25f, 0.5f, 0.5f}));
    EXPECT_EQ(u.dstRect, (std::array<float, 4>{0.0f, 0.25f, 1.0f, 0.5f}));
    EXPECT_EQ(u.texSize, (std::array<float, 2>{1000.0f, 500.0f}));
    EXPECT_EQ(u.scaleAndFilter, (std::array<float, 2>{4.0f, 3.0f}));
}

// With an empty capture the divisor is taken as 1, so the visible rectangle passes through
// unchanged instead of turning into infinities or NaN. The texture size still reports the true
// zero.
TEST(StageUniformsBuild, ZeroCaptureDividesByOne) {
    StageTransformSnapshot s;
    s.visibleSourceRect = {7, 9, 3, 4};
    const auto u = StageTransform::buildUniforms(s, VisionFilterMode::normal);
    EXPECT_EQ(u.uvRect, (std::array<float, 4>{7.0f, 9.0f, 3.0f, 4.0f}));
    EXPECT_EQ(u.texSize, (std::array<float, 2>{0.0f, 0.0f}));
}

// The filter travels to the shader as a float, so its index has to survive the trip without a
// fraction.
TEST(StageUniformsBuild, FilterIsAnExactSmallInteger) {
    const auto s = snapshot({0, 0, 10, 10}, {0, 0, 10, 10}, {0, 0, 10, 10});
    for (auto f : allCases<VisionFilterMode>()) {
        const float index = StageTransform::buildUniforms(s, f).scaleAndFilter[1];
        // Going through int and back changes a value that has a fractional part, so equality
        // proves the index is whole.
        EXPECT_EQ(index, static_cast<float>(static_cast<int>(index)));
        EXPECT_EQ(index, shaderIndex(f));
    }
}

// A fresh block shows the full texture over the full canvas at scale 1 with filter index 0. The
// texture size starts at 1 x 1, not zero.
TEST(StageUniformsBuild, DefaultBlockIsTheCanvasStartingState) {
    const StageUniforms u;
    EXPECT_EQ(u.uvRect, (std::array<float, 4>{0, 0, 1, 1}));
    EXPECT_EQ(u.dstRect, (std::array<float, 4>{0, 0, 1, 1}));
    EXPECT_EQ(u.texSize, (std::array<float, 2>{1, 1}));
    EXPECT_EQ(u.scaleAndFilter, (std::array<float, 2>{1, 0}));
}

// ---- Screen rectangle to source ---------------------------------------------

struct RectMapCase {
    const char* name;
    bool active;
    // In screen coordinates. Width and height may be negative when the box was dragged up or to
    // the left.
    Rect drawn;
    Rect expected;
};

class ScreenRectMapping : public ::testing::TestWithParam<RectMapCase> {};

// Capture 1000 x 500 at (100, 100); the visible half (350, 225, 500, 250) fills a
// 2000 x 2000 screen at scale 4 from dst (0, 500).
TEST_P(ScreenRectMapping, MapsClipsOrKeepsUnclipped) {
    // Mapping subtracts the dst origin, divides by the scale and adds the visible origin.
    const auto& c = GetParam();
    auto s = snapshot({100, 100, 1000, 500}, {350, 225, 500, 250}, {0, 0, 2000, 2000});
    // Set after the snapshot is built, because the helper marks it active. The rest of the
    // geometry stays valid, so the inactive case shows that the flag alone stops the mapping.
    s.active = c.active;
    expectRectNear(StageTransform::mapScreenRectToSource(s, c.drawn), c.expected);
}

// For insideDestination, x is 350 + 400 / 4 = 450 and y is 225 + (700 - 500) / 4 = 275. The clip
// keeps its result from 16 source points upwards: a width of 264 maps to 66, spanning 50 to 116,
// and leaves 16 inside the capture; 260 maps to 65 and leaves 15, so the unclipped rectangle comes
// back.
INSTANTIATE_TEST_SUITE_P(
    Table, ScreenRectMapping,
    ::testing::Values(
        RectMapCase{"inactiveReturnsArgument", false, {1, 2, 3, 4}, {1, 2, 3, 4}},
        RectMapCase{"insideDestination", true, {400, 700, 800, 400}, {450, 275, 200, 100}},
        // Drawn as a reversed box: negative size in screen terms maps to the same rect.
        RectMapCase{"reversedDragSameSource", true, {1200, 1100, -800, -400}, {450, 275, 200, 100}},
        // Reaches left of the capture: clipped against it.
        RectMapCase{"clippedToCapture", true, {-1200, 700, 1600, 400}, {100, 275, 350, 100}},
        // The part inside the capture would be 15 points wide: returned unclipped.
        RectMapCase{"thinClipReturnedUnclipped", true, {-1200, 700, 260, 400}, {50, 275, 65, 100}},
        RectMapCase{"exactly16IsClipped", true, {-1200, 700, 264, 400}, {100, 275, 16, 100}},
        RectMapCase{"outsideCaptureReturnedUnclipped", true, {-2000, 700, 100, 100}, {-150, 275, 25, 25}}),
    [](const auto& info) { return info.param.name; });

// A zero scale cannot be divided by, so the argument comes back untouched. The table's tests
// register as Table/ScreenRectMapping, so this plain TEST can use the bare suite name without
// mixing two fixtures in one suite.
TEST(ScreenRectMapping, ZeroScaleReturnsArgument) {
    auto s = snapshot({0, 0, 100, 100}, {0, 0, 100, 100}, {0, 0, 100, 100});
    s.effectiveScale = 0.0;
    EXPECT_EQ(StageTransform::mapScreenRectToSource(s, Rect{1, 2, 3, 4}), (Rect{1, 2, 3, 4}));
}

// ---- Screen point to source (click-through) ---------------------------------

struct PointMapCase {
    const char* name;
    Point screen;
    // insideCapture holds the result one point inside the capture's borders; none lets it leave
    // the visible part and the capture.
    SourcePointClamp clamp;
    Point expected;
};

class ScreenPointMapping : public ::testing::TestWithParam<PointMapCase> {};

TEST_P(ScreenPointMapping, MapsAndClamps) {
    const auto& c = GetParam();
    const auto s = snapshot({100, 100, 1000, 500}, {350, 225, 500, 250}, {0, 0, 2000, 2000});
    const auto src = StageTransform::mapScreenPointToSource(s, c.screen, c.clamp);
    EXPECT_DOUBLE_EQ(src.x, c.expected.x);
    EXPECT_DOUBLE_EQ(src.y, c.expected.y);
}

// The capture spans 100 to 1100 by 100 to 600, so clamped results lie within 101 to 1099 and 101
// to 599. For clickFarAbove, y is 225 + (-2000 - 500) / 4 = -400, which becomes 101, while x needs
// no clamp and stays 350.
INSTANTIATE_TEST_SUITE_P(
    Table, ScreenPointMapping,
    ::testing::Values(
        PointMapCase{"centre", {1000, 1000}, SourcePointClamp::insideCapture, {600, 350}},
        PointMapCase{"dstOrigin", {0, 500}, SourcePointClamp::none, {350, 225}},
        PointMapCase{"moveInLetterBoxIsUnclamped", {0, 0}, SourcePointClamp::none, {350, 100}},
        PointMapCase{"clickFarAboveClampsToCaptureTopPlusOne", {0, -2000}, SourcePointClamp::insideCapture, {350, 101}},
        PointMapCase{"clickFarRightClampsToCaptureRightMinusOne", {1e6, 1000}, SourcePointClamp::insideCapture, {1099, 350}},
        PointMapCase{"clickFarLeftBelow", {-1e6, 1e6}, SourcePointClamp::insideCapture, {101, 599}}),
    [](const auto& info) { return info.param.name; });

// The divisor is held at 0.01 or more, so one screen point maps to 1 / 0.01 = 100 source points.
// Dividing by the stored 0.001 would give 1000.
TEST(ScreenPointMapping, TinyScaleUsesFloorOfOneHundredth) {
    auto s = snapshot({0, 0, 100, 100}, {0, 0, 100, 100}, {0, 0, 100, 100});
    s.effectiveScale = 0.001;
    const auto src = StageTransform::mapScreenPointToSource(s, {1, 1}, SourcePointClamp::none);
    EXPECT_DOUBLE_EQ(src.x, 100.0);
}

// The bounds cross here: the lower one is 10 + 1 = 11 and the upper one 11 - 1 = 10. The order of
// the two steps decides the result, and std::clamp would be undefined with its low bound above its
// high one.
TEST(ScreenPointMapping, CaptureNarrowerThanTwoPointsAppliesUpperBoundLast) {
    auto s = snapshot({10, 10, 1, 1}, {10, 10, 1, 1}, {0, 0, 100, 100});
    const auto src = StageTransform::mapScreenPointToSource(s, {0, 0}, SourcePointClamp::insideCapture);
    EXPECT_DOUBLE_EQ(src.x, 10.0);  // max(.., 11) then min(.., 10)
    EXPECT_DOUBLE_EQ(src.y, 10.0);
}

struct ShownCase {
    const char* name;
    // Origin and span as fractions of the frame. A negative span runs backwards from the origin.
    std::array<float, 4> uv;
    FrameBox expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name. Without it the
// parameter would be shown as raw bytes, including a pointer that can differ between runs.
void PrintTo(const ShownCase& c, std::ostream* out) { *out << c.name; }

class FramePixelsShown : public ::testing::TestWithParam<ShownCase> {};

// Of a 1000 x 500 frame: the texels the uv span covers, two more for the
// taps, an eighth of the span more for small pans, within the frame.
TEST_P(FramePixelsShown, CoversTheTapsAndAMarginWithinTheFrame) {
    // Starts from the default block, so the uv rectangle is the one thing that varies between
    // cases.
    StageUniforms u;
    u.uvRect = GetParam().uv;
    const FrameBox got = StageTransform::framePixelsShown(u, 1000, 500);
    EXPECT_EQ(got, GetParam().expected) << got.x << "," << got.y << " " << got.width << "x" << got.height;
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// At the top left corner the near margins fall outside the frame and are cut. The far ones remain:
// 100 + 12.5 + 2 = 114.5 rounds out to 115, and 50 + 6.25 + 2 = 58.25 to 59. The mirrored span
// covers 0.56 - 0.16 = 0.4 up to 0.56, so it gives the same box as the first case. In the last two
// cases one bad x component is enough to fall back to the whole frame on both axes.
INSTANTIATE_TEST_SUITE_P(
    Table, FramePixelsShown,
    ::testing::Values(
        // 400..560 x 200..280 (a float step past, so one more): margins 20 + 2 and 10 + 2.
        ShownCase{"magnifiedMiddle", {0.4f, 0.4f, 0.16f, 0.16f}, {378, 188, 205, 105}},
        ShownCase{"wholeFrame", {0.0f, 0.0f, 1.0f, 1.0f}, {0, 0, 1000, 500}},
        ShownCase{"atTheTopLeftCorner", {0.0f, 0.0f, 0.1f, 0.1f}, {0, 0, 115, 59}},
        ShownCase{"mirroredSpan", {0.56f, 0.56f, -0.16f, -0.16f}, {378, 188, 205, 105}},
        ShownCase{"pastTheFrameIsTheWholeFrame", {1.5f, 0.2f, 0.2f, 0.2f}, {0, 0, 1000, 500}},
        ShownCase{"notFiniteIsTheWholeFrame", {kNaN, 0.2f, 0.2f, 0.2f}, {0, 0, 1000, 500}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vistrel

// ---- Following the window ---------------------------------------------------------

namespace vistrel {
namespace {

struct FollowCase {
    const char* name;
    Rect windowBounds;
    bool regionLock;
    // Empty when there is no view to follow with.
    std::optional<FollowedView> expected;
};

class FollowWindow : public ::testing::TestWithParam<FollowCase> {};

// The window latched at 400,300 (400x300) on a 1600x1200 screen, zoomed in
// twice, its view panned to the window's top-left quarter.
TEST_P(FollowWindow, MovesTheViewWithTheWindowOrPlacesItAfresh) {
    const FollowCase& c = GetParam();
    const Rect screen{0, 0, 1600, 1200};
    // The visible 200 x 150 fits 1600 x 1200 exactly at 8, so dst fills the screen without bars.
    StageTransformSnapshot s = snapshot({400, 300, 400, 300}, {400, 300, 200, 150}, screen);
    s.destinationRect = {0, 0, 1600, 1200};
    s.effectiveScale = 8.0;
    s.isRegionLock = c.regionLock;
    // The point (0, 0) lies outside the bounds in each case, and the views placed afresh come out
    // centred on the window.
    const auto view = StageTransform::followWindow(s, c.windowBounds, ZoomFitMode::fitScreen, 2.0, {0, 0});
    // Must be an ASSERT: if one side were empty and the other not, the code below would
    // dereference an empty optional.
    ASSERT_EQ(view.has_value(), c.expected.has_value());
    if (!view) return;
    expectRectNear(view->captureRect, c.expected->captureRect);
    expectRectNear(view->visibleSourceRect, c.expected->visibleSourceRect);
    expectRectNear(view->fit.dst, c.expected->fit.dst);
    EXPECT_DOUBLE_EQ(view->fit.scale, c.expected->fit.scale);
}

// A move adds the window's shift to the view: (400, 300) to (900, 100) is +500, -200. A resize to
// 800 x 600 at zoom 2 shows 400 x 300 around the centre (800, 600), so the origin is (600, 450)
// and the scale 1600 / 400 = 4. Half off the screen, 200 x 300 remains, the view is 100 x 150, and
// min(16, 8) = 8 leaves bars of 400 at the sides.
INSTANTIATE_TEST_SUITE_P(
    StageTransform, FollowWindow,
    ::testing::Values(
        // Moved: the pan and zoom go along unchanged.
        FollowCase{"moved", {900, 100, 400, 300}, false,
                   FollowedView{{900, 100, 400, 300}, {900, 100, 200, 150}, {{0, 0, 1600, 1200}, 8.0}}},
        // Resized: placed afresh at the zoom, centred on the window.
        FollowCase{"resized", {400, 300, 800, 600}, false,
                   FollowedView{{400, 300, 800, 600}, {600, 450, 400, 300}, {{0, 0, 1600, 1200}, 4.0}}},
        // Half off the screen: only the part on it can be captured, and
        // that part is a new size.
        FollowCase{"half_off_the_screen", {1400, 300, 400, 300}, false,
                   FollowedView{{1400, 300, 200, 300}, {1450, 375, 100, 150}, {{400, 0, 800, 1200}, 8.0}}},
        // A region keeps its size and moves with the window's corner.
        FollowCase{"resized_region", {300, 200, 800, 600}, true,
                   FollowedView{{300, 200, 800, 600}, {300, 200, 200, 150}, {{0, 0, 1600, 1200}, 8.0}}},
        // Nothing of the window is left on the stage's screen.
        FollowCase{"off_the_screen", {1700, 300, 400, 300}, false, std::nullopt}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vistrel

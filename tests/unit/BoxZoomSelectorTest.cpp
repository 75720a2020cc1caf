/*
 * Runs the box-zoom overlay against a fake desktop, fake panels and a main queue that the tests
 * run by hand. The fixture installs these as the platform, begin() opens an overlay on the shared
 * selector, and mouse and key events sent to the fake panels end it in a selection or a
 * cancellation, which the callbacks record in an Outcome. Events use the panel's own coordinates
 * with y upwards, while the reported rectangle is global with y downwards from the primary
 * screen's top. The table tests for label placement and zoom call BoxSelectionModel directly, and
 * the last test runs with no panels installed.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "FakeBoxSelectionPanels.hpp"
#include "FakeDesktop.hpp"
#include "PlatformScope.hpp"
#include "VirtualMainQueue.hpp"
#include "overlays/BoxSelectionModel.hpp"
#include "overlays/BoxZoomSelector.hpp"

namespace vistrel {
namespace {

using testing::FakeBoxSelectionPanels;
using testing::FakeDesktop;
using KeyHandling = BoxSelectionInput::KeyHandling;

// What the caller of begin() saw, and the state of the overlay at that moment.
struct Outcome {
    int selections = 0;
    int cancellations = 0;
    std::optional<Rect> globalRect;
    // Starts true and is and-ed in each callback, so one call made while the overlay was still up
    // leaves it false for good. It also stays true when no callback ran, so it proves something
    // only together with the counters.
    bool overlayGoneWhenCalled = true;
};

class BoxZoomSelectorTest : public ::testing::Test {
protected:
    BoxZoomSelectorTest() {
        // The selector is shared by the whole process, so a selection left over from an earlier
        // test would otherwise reach into this one.
        BoxZoomSelector::resetSharedForTesting();
        desktop.setScreens({primary});
    }
    ~BoxZoomSelectorTest() override {
        // The reset comes first because closing an overlay can leave its panel waiting on the
        // queue; runPending() then lets it go while the fakes and the platform scope still exist,
        // as members are destroyed only after this body.
        BoxZoomSelector::resetSharedForTesting();
        queue.runPending();
    }

    Platform platform() {
        Platform p;
        p.mainQueue = &queue;
        p.screens = &desktop;
        p.boxSelectionPanels = &panels;
        return p;
    }

    // Asks the selector and the fake panels alike, so a selector that calls itself inactive but
    // leaves a panel open or a cursor pushed does not pass.
    bool overlayGone() const {
        return !BoxZoomSelector::shared().isActive() && !BoxZoomSelector::isBoxSelectionActive() &&
               panels.openPanelCount() == 0 && panels.cursorDepth() == 0;
    }

    // The callbacks keep a reference to outcome, so it has to outlive the selection. They also
    // check overlayGone() from inside the call, which is how the tests see that the overlay closes
    // before its caller hears of the result.
    void begin(const ScreenInfo& screen, Outcome& outcome) {
        BoxZoomSelector::shared().begin(
            screen,
            [this, &outcome](const Rect& r) {
                ++outcome.selections;
                outcome.globalRect = r;
                outcome.overlayGoneWhenCalled = outcome.overlayGoneWhenCalled && overlayGone();
            },
            [this, &outcome] {
                ++outcome.cancellations;
                outcome.overlayGoneWhenCalled = outcome.overlayGoneWhenCalled && overlayGone();
            });
    }

    ScreenInfo primary = FakeDesktop::screen(1920, 1080, 1);
    testing::VirtualMainQueue queue;
    FakeDesktop desktop;
    // Declared after the queue: closed panels wait on the queue, and the
    // factory's leak checks must see the selector's final state.
    FakeBoxSelectionPanels panels;
    // Must stay the last member: platform() hands out the addresses of the queue, the desktop and
    // the panels, which have to be constructed before it runs, and the scope ends before they are
    // destroyed.
    testing::PlatformScope scope{platform()};
};

TEST_F(BoxZoomSelectorTest, BeginCoversTheScreenAtTheOverlayLevelWithCrosshairAndHint) {
    Outcome outcome;
    begin(primary, outcome);
    EXPECT_TRUE(BoxZoomSelector::shared().isActive());
    EXPECT_TRUE(BoxZoomSelector::isBoxSelectionActive());
    EXPECT_EQ(panels.openPanelCount(), 1u);
    EXPECT_EQ(panels.cursorDepth(), 1);
    EXPECT_EQ(panels.latest().frame, primary.frame);
    EXPECT_EQ(panels.latest().windowLevel, StageWindowLevel::boxOverlay);
    // Checked at compile time, so a changed level value stops the build rather than failing a run.
    static_assert(static_cast<int>(StageWindowLevel::boxOverlay) == 28);

    ASSERT_FALSE(panels.latest().drawings.empty());
    const auto& hint = panels.latest().drawings.back();
    EXPECT_FALSE(hint.selection);
    EXPECT_EQ(hint.dim, RGBAColor::calibrated(0.02, 0.04, 0.08, 0.32));
    EXPECT_EQ(hint.label.text, "Drag around any device or area to fill screen  (Esc to cancel)");
    // View y grows upwards, so this is the middle of the screen's width, 64 points below its top
    // edge.
    EXPECT_EQ(hint.label.anchor, (Point{960, 1080 - 64}));

    BoxZoomSelector::shared().cancel(true);
    EXPECT_TRUE(overlayGone());
    EXPECT_EQ(outcome.selections + outcome.cancellations, 0);  // an outside cancel calls neither
}

// Both points are in the panel's view with y upwards, while the expected rectangle is global with
// y downwards, so the two cannot be compared directly.
struct DragCase {
    const char* name;
    Point from;
    Point to;
    std::optional<Rect> topLeft;  // none: the drag cancels
};

class BoxDrag : public BoxZoomSelectorTest, public ::testing::WithParamInterface<DragCase> {};

// Each side needs at least 24 points: 23 x 200 and 200 x 23 cancel, 24 x 24 selects. The corner
// the drag starts from makes no difference, and exactly one of the two callbacks runs, once.
TEST_P(BoxDrag, SelectsFromTwentyFourPointsAndReportsGlobalRectAfterClosing) {
    const auto& c = GetParam();
    Outcome outcome;
    begin(primary, outcome);
    panels.drag(c.from, c.to);
    EXPECT_TRUE(outcome.overlayGoneWhenCalled);
    EXPECT_TRUE(overlayGone());
    if (c.topLeft) {
        EXPECT_EQ(outcome.selections, 1);
        EXPECT_EQ(outcome.cancellations, 0);
        EXPECT_EQ(outcome.globalRect, c.topLeft);
    } else {
        EXPECT_EQ(outcome.selections, 0);
        EXPECT_EQ(outcome.cancellations, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoxDrag,
    ::testing::Values(
        DragCase{"TwentyThreeWideCancels", {100, 100}, {123, 300}, std::nullopt},
        DragCase{"TwentyThreeHighCancels", {100, 100}, {300, 123}, std::nullopt},
        DragCase{"ClickWithoutDragCancels", {500, 500}, {500, 500}, std::nullopt},
        // View y grows upwards: the box's top edge (y 124) is 956 points below the screen's top.
        DragCase{"TwentyFourSquareSelects", {100, 100}, {124, 124}, Rect{100, 956, 24, 24}},
        DragCase{"BottomRightToTopLeftSameRect", {124, 124}, {100, 100}, Rect{100, 956, 24, 24}},
        DragCase{"TopRightToBottomLeftSameRect", {124, 100}, {100, 124}, Rect{100, 956, 24, 24}},
        DragCase{"WholeScreen", {0, 0}, {1920, 1080}, Rect{0, 0, 1920, 1080}}),
    [](const auto& info) { return info.param.name; });

TEST_F(BoxZoomSelectorTest, OnASecondaryScreenLeftOfAndBelowThePrimaryReportsGlobalTopLeft) {
    // bottom-left frame: 1024 x 768, its top edge 300 points below the primary's bottom.
    const auto leftBelow = FakeDesktop::screenAt(Rect{-1024, -1068, 1024, 768}, 2);
    desktop.setScreens({primary, leftBelow});
    Outcome outcome;
    begin(leftBelow, outcome);
    EXPECT_EQ(panels.latest().frame, leftBelow.frame);
    // The drag is relative to this screen's panel, so the screen's own origin has to be added: x
    // becomes -1024 + 100 = -924. The view is 768 high and the box's top edge is at 700, which
    // leaves 768 - 700 = 68 points above it, and 1380 + 68 = 1448.
    panels.drag({100, 700}, {300, 600});
    ASSERT_EQ(outcome.selections, 1);
    // top-left frame of that screen: (-1024, 1380); the box's top is 68 points below its top.
    EXPECT_EQ(outcome.globalRect, (Rect{-924, 1448, 200, 100}));
}

TEST_F(BoxZoomSelectorTest, TheReleasePointNotTheLastDragPointEndsTheBox) {
    Outcome outcome;
    begin(primary, outcome);
    panels.mouseDown({100, 100});
    panels.mouseDragged({110, 110});  // only 10 x 10 when last drawn
    // Ending the box at the last drag point would give 10 x 10 and so a cancellation. The release
    // makes it 300 x 200, with its top edge at view y 300, which is global y 1080 - 300 = 780.
    panels.mouseUp({400, 300});
    ASSERT_EQ(outcome.selections, 1);
    EXPECT_EQ(outcome.globalRect, (Rect{100, 780, 300, 200}));
}

TEST_F(BoxZoomSelectorTest, EscapeBeforeAnyDragCancelsAndOtherKeysPassOn) {
    Outcome outcome;
    begin(primary, outcome);
    // Keys the overlay has no use for are passed on and leave the selection running; Escape, sent
    // below as 53, is reported as handled and cancels at once, without a press or a drag before
    // it.
    EXPECT_EQ(panels.keyDown(49), KeyHandling::passOn);  // Space
    EXPECT_EQ(panels.keyDown(0), KeyHandling::passOn);
    EXPECT_EQ(outcome.cancellations, 0);
    EXPECT_TRUE(BoxZoomSelector::shared().isActive());
    EXPECT_EQ(panels.keyDown(53), KeyHandling::handled);
    EXPECT_EQ(outcome.cancellations, 1);
    EXPECT_TRUE(outcome.overlayGoneWhenCalled);
}

TEST_F(BoxZoomSelectorTest, AReleaseWithoutAPressCancels) {
    Outcome outcome;
    begin(primary, outcome);
    // Without a press there is no starting corner and so no box to measure; the release still has
    // to end the overlay and tell the caller.
    panels.mouseUp({300, 300});
    EXPECT_EQ(outcome.cancellations, 1);
    EXPECT_EQ(outcome.selections, 0);
}

TEST_F(BoxZoomSelectorTest, ASecondBeginLeavesOneOverlayAndOnePushedCursorAndSilencesTheFirst) {
    Outcome first;
    Outcome second;
    begin(primary, first);
    begin(primary, second);
    // Both panels were created but only the second is still open. A cursor depth of 2 would mean
    // that the first overlay's cursor had not been popped, and it would then outlast the second
    // selection.
    EXPECT_EQ(panels.panelCount(), 2u);
    EXPECT_EQ(panels.openPanelCount(), 1u);
    EXPECT_EQ(panels.cursorDepth(), 1);
    panels.drag({0, 0}, {200, 200});
    // The replaced selection gets neither callback, so a caller cannot count on hearing back once
    // someone else has begun.
    EXPECT_EQ(first.selections + first.cancellations, 0);
    EXPECT_EQ(second.selections, 1);
    EXPECT_TRUE(overlayGone());
}

TEST_F(BoxZoomSelectorTest, ACallbackMayStartTheNextSelection) {
    Outcome retried;
    // The cancellation callback begins again on the same shared selector while the Escape event is
    // still being handled. The selector therefore has to finish its own cleanup before it calls
    // out; cleaning up afterwards would tear down the new overlay.
    BoxZoomSelector::shared().begin(
        primary, [](const Rect&) {}, [this, &retried] { begin(primary, retried); });
    panels.keyDown(53);
    EXPECT_EQ(panels.openPanelCount(), 1u);
    EXPECT_EQ(panels.cursorDepth(), 1);
    queue.runPending();  // the first panel is destroyed here, outside its own event
    // The new overlay must still work once the old panel is destroyed: this drag is 50 x 50, well
    // above the 24-point minimum.
    panels.drag({10, 10}, {60, 60});
    EXPECT_EQ(retried.selections, 1);
}

TEST_F(BoxZoomSelectorTest, DrawsTheLiveBoxWithSizeAndZoomLabel) {
    Outcome outcome;
    begin(primary, outcome);
    panels.mouseDown({864, 486});
    // Both ratios agree here, 1920 / 192 = 10 and 1080 / 108 = 10, hence the 10.0x in the label.
    panels.mouseDragged({1056, 594});  // 192 x 108
    const auto& picture = panels.latest().drawings.back();
    ASSERT_TRUE(picture.selection);
    EXPECT_EQ(*picture.selection, (Rect{864, 486, 192, 108}));
    EXPECT_EQ(picture.selectionStroke, RGBAColor::calibrated(0.2, 0.94, 0.78, 0.98));
    EXPECT_EQ(picture.selectionStrokeWidth, 2.5);
    EXPECT_EQ(picture.label.text, "192 x 108  \u00B7  10.0x");
    // Centred over the box, (864 + 1056) / 2 = 960, and 14 points above its top edge at 594.
    EXPECT_EQ(picture.label.anchor, (Point{960, 594 + 14}));
    // 19 characters of 8 points, plus 12 on each side; 16 + 6 above and below.
    EXPECT_EQ(picture.label.pill, (Rect{960 - 88, 608 - 14, 176, 28}));
    // The text starts inside the pill by the padding: 872 + 12 = 884 across and 594 + 6 = 600 up.
    EXPECT_EQ(picture.label.textOrigin, (Point{960 - 88 + 12, 608 - 14 + 6}));
    // The drag is still open here; it is ended before outcome, which the callbacks refer to, goes
    // out of scope.
    BoxZoomSelector::shared().cancel(true);
}

TEST_F(BoxZoomSelectorTest, LabelStaysFortyPointsBelowTheTopAndTwelveInsideTheRightEdge) {
    Outcome outcome;
    begin(primary, outcome);
    panels.mouseDown({1800, 1000});
    // 14 points above the box's top would be 1075 + 14 = 1089, off the screen, so the anchor is
    // held at 1040. The label "115 x 75  ·  14.4x" has 18 characters, which makes the pill 18 * 8
    // + 24 = 168 wide; centred on 1857.5 it would reach 1941.5, so it is moved left until it ends
    // at 1908.
    panels.mouseDragged({1915, 1075});
    const auto& label = panels.latest().drawings.back().label;
    EXPECT_EQ(label.anchor.y, 1080 - 40);
    EXPECT_EQ(label.pill.maxX(), 1920 - 12);
    BoxZoomSelector::shared().cancel(true);
}

// The point at is the centre the pill would like to have, and bounds is the area it has to stay
// inside. The pill is the text size plus 12 on the left and right and 6 above and below, so 100 x
// 16 becomes 124 x 28.
struct PillCase {
    const char* name;
    Size text;
    Point at;
    Size bounds;
    Rect pill;
};

class LabelPillPlacement : public ::testing::TestWithParam<PillCase> {};

TEST_P(LabelPillPlacement, CentredButTwelveInsideEveryEdgeLeftAndBottomWinning) {
    const auto& c = GetParam();
    // The pill is sized from the text size passed in, not from the string, so "t" can stand for a
    // text 100 points wide.
    const LabelPill label = BoxSelectionModel::labelPill("t", c.text, c.at, c.bounds);
    EXPECT_EQ(label.pill, c.pill);
    EXPECT_EQ(label.textOrigin, (Point{c.pill.minX() + 12, c.pill.minY() + 6}));
}

// RightEdge: the pill may end at 1000 - 12 = 988, so it starts at 988 - 124 = 864. TopEdge: 800 -
// 12 - 28 = 760. In the 110 x 30 bounds the right and top limits give -26 and -10, both below the
// 12-point margin, so the left and bottom margins decide and the pill sticks out at the right and
// the top.
INSTANTIATE_TEST_SUITE_P(
    Cases, LabelPillPlacement,
    ::testing::Values(PillCase{"Centred", {100, 16}, {500, 400}, {1000, 800}, Rect{438, 386, 124, 28}},
                      PillCase{"RightEdge", {100, 16}, {990, 400}, {1000, 800}, Rect{864, 386, 124, 28}},
                      PillCase{"TopEdge", {100, 16}, {500, 799}, {1000, 800}, Rect{438, 760, 124, 28}},
                      PillCase{"LeftEdge", {100, 16}, {0, 400}, {1000, 800}, Rect{12, 386, 124, 28}},
                      PillCase{"BottomEdge", {100, 16}, {500, -50}, {1000, 800}, Rect{438, 12, 124, 28}},
                      PillCase{"TooSmallLeftAndBottomWin", {100, 16}, {50, 20}, {110, 30}, Rect{12, 12, 124, 28}}),
    [](const auto& info) { return info.param.name; });

struct ZoomCase {
    const char* name;
    Rect selection;
    double zoom;
    const char* label;
};

class ZoomEstimate : public ::testing::TestWithParam<ZoomCase> {};

// The smaller ratio is the zoom at which the whole box still fits: 100 x 540 gives 1920 / 100 =
// 19.2 and 1080 / 540 = 2, so 2. The label cuts the sizes down to whole numbers but rounds the
// zoom to one decimal, so 2.994 reads 3.0x.
TEST_P(ZoomEstimate, SmallerOfTheTwoRatiosAndTruncatedSize) {
    const auto& c = GetParam();
    const double zoom = BoxSelectionModel::zoomEstimate(Size{1920, 1080}, c.selection);
    EXPECT_DOUBLE_EQ(zoom, c.zoom);
    EXPECT_EQ(BoxSelectionModel::sizeLabel(c.selection, zoom), c.label);
}

// Sides below 1 count as 1 in the division only. Width 0 gives 1920 and loses to 1080 / 540 = 2.
// Height 0.5 gives 1080 / 1 = 1080; dividing by 0.5 would give 2160 and let the width's 1920 win.
// The label still shows the real sizes, cut down to 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZoomEstimate,
    ::testing::Values(ZoomCase{"Proportional", {0, 0, 192, 108}, 10.0, "192 x 108  \u00B7  10.0x"},
                      ZoomCase{"TallBoxLimitedByHeight", {0, 0, 100, 540}, 2.0, "100 x 540  \u00B7  2.0x"},
                      ZoomCase{"FractionsTruncated", {0, 0, 640.9, 360.7}, 1080 / 360.7, "640 x 360  \u00B7  3.0x"},
                      ZoomCase{"ZeroWidthCountsAsOne", {0, 0, 0, 540}, 2.0, "0 x 540  \u00B7  2.0x"},
                      ZoomCase{"FlatBoxUsesBoundsHeight", {0, 0, 1, 0.5}, 1080.0, "1 x 0  \u00B7  1080.0x"}),
    [](const auto& info) { return info.param.name; });

TEST(BoxZoomSelectorWithoutPanels, BeginReportsACancellationLaterAndLeavesInputAlone) {
    BoxZoomSelector::resetSharedForTesting();
    testing::VirtualMainQueue queue;
    // No panel factory is set, so begin() cannot open an overlay and has to give up without
    // marking a selection as active.
    Platform p;
    p.mainQueue = &queue;
    testing::PlatformScope scope{p};
    int cancellations = 0;
    BoxZoomSelector selector;
    selector.begin(FakeDesktop::screen(800, 600), [](const Rect&) {}, [&] { ++cancellations; });
    EXPECT_FALSE(BoxZoomSelector::isBoxSelectionActive());
    EXPECT_FALSE(selector.isActive());
    // The cancellation goes through the main queue, so a caller is not called back while it is
    // still inside begin().
    EXPECT_EQ(cancellations, 0);
    queue.runPending();
    EXPECT_EQ(cancellations, 1);
}

}  // namespace
}  // namespace vistrel

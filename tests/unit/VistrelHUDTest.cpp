/*
 * Runs the toast HUD against a fake desktop, fake panels and a main queue whose time moves only
 * when a test advances it. A call to show may pass the on/off setting, then sizes the panel from
 * the text, places it on a screen and queues a hide. The shared HUD and the setting reader are
 * static state, so the fixture resets both before and after each test. Width and character
 * counting are tested apart, without the fixture.
 */
#include <gtest/gtest.h>

#include <string>

#include "FakeDesktop.hpp"
#include "FakeToastPanels.hpp"
#include "PlatformScope.hpp"
#include "VirtualMainQueue.hpp"
#include "overlays/UserPerceivedCharacters.hpp"
#include "overlays/VistrelHUD.hpp"

namespace vistrel {
namespace {

using testing::FakeDesktop;
using testing::FakeToastPanels;

// Repeats a whole piece, which may be several bytes or code points, so that the count stands for
// characters a reader sees.
std::string repeated(std::string_view piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

class VistrelHUDTest : public ::testing::Test {
protected:
    // Runs after the members below are built, so the platform scope is already in force when the
    // HUD is reset.
    VistrelHUDTest() {
        VistrelHUD::resetSharedForTesting();
        // Reads the member at each call, so a test can switch toasts off midway by assigning
        // toastsEnabled.
        VistrelHUD::setToastSettingReader([this] { return toastsEnabled; });
        desktop.setScreens({primary});
    }
    // The body runs before the members are destroyed, so the HUD goes while its queue and panels
    // still exist. The reader must go too, because it captures this.
    ~VistrelHUDTest() override {
        VistrelHUD::resetSharedForTesting();
        VistrelHUD::setToastSettingReader(nullptr);
    }

    // Hands out the addresses of the fakes, so they must outlive the scope that uses them.
    Platform platform() {
        Platform p;
        p.mainQueue = &queue;
        p.screens = &desktop;
        p.toastPanels = &toasts;
        return p;
    }

    bool toastsEnabled = true;
    // A 1920 x 1080 primary whose bottom 40 points hold a panel.
    ScreenInfo primary = [] {
        auto s = FakeDesktop::screen(1920, 1080, 1);
        s.visibleFrame = Rect{0, 40, 1920, 1040};
        return s;
    }();
    testing::VirtualMainQueue queue;
    FakeDesktop desktop;
    FakeToastPanels toasts;
    // Must stay the last member: its initialiser takes the addresses of the fakes above, and being
    // destroyed first it stops using them before they go.
    testing::PlatformScope scope{platform()};
};

struct WidthCase {
    const char* name;
    std::string text;
    double width;
};

class ToastWidthTest : public ::testing::TestWithParam<WidthCase> {};

TEST_P(ToastWidthTest, CountsCharactersAReaderSeesAndClamps) {
    EXPECT_DOUBLE_EQ(VistrelHUD::toastWidth(GetParam().text), GetParam().width);
}

// The widths fit 80 plus 9.5 per character, held between 380 and 660. For example, 33 characters
// give 313.5 + 80 = 393.5, 31 give 374.5 and are raised to 380, and 62 give 669 and are cut to
// 660. The rows of 40 non-ASCII or multi-part characters all expect 460, the same as 40 plain
// letters, so counting bytes or code points would fail them.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToastWidthTest,
    ::testing::Values(WidthCase{"Empty", "", 380},
                      WidthCase{"TenCharacters", "Zoom 2.5x!", 380},
                      WidthCase{"ThirtyTwoIsTheLastAtTheMinimum", repeated("a", 31), 380},
                      WidthCase{"ThirtyThreeLeavesTheMinimum", repeated("a", 33), 393.5},
                      WidthCase{"FortyCharacters", repeated("b", 40), 460},
                      WidthCase{"SixtyOneCharacters", repeated("c", 61), 659.5},
                      WidthCase{"SixtyTwoCharacters", repeated("d", 62), 660},
                      WidthCase{"FarTooLong", repeated("e", 300), 660},
                      // Two-byte letters count once each, not per byte.
                      WidthCase{"FortyUmlauts", repeated("\u00FC", 40), 460},
                      // A letter with a combining accent is one character.
                      WidthCase{"FortyDecomposedAccents", repeated("e\u0301", 40), 460},
                      // A flag (two regional indicators) and a joined family emoji are one each.
                      WidthCase{"FortyFlags", repeated("\U0001F1E9\U0001F1EA", 40), 460},
                      WidthCase{"FortyFamilies", repeated("\U0001F468\u200D\U0001F469\u200D\U0001F467", 40), 460},
                      WidthCase{"CrLfIsOneBreak", repeated("\r\n", 40), 460}),
    [](const auto& info) { return info.param.name; });

TEST(UserPerceivedCharacters, InvalidBytesCountOneEach) {
    // The literal is split before the b because b is a hex digit and would otherwise be read as
    // part of the \xC3 escape.
    EXPECT_EQ(userPerceivedCharacterCount("a\xFF\xC3" "b"), 4u);
    EXPECT_EQ(userPerceivedCharacterCount("\u0301x"), 2u);  // a leading mark stands alone
    // Regional indicators pair up from the left, so three make one flag and one left over.
    EXPECT_EQ(userPerceivedCharacterCount("\U0001F1E9\U0001F1EA\U0001F1EB"), 2u);
}

TEST_F(VistrelHUDTest, PlacesTheBarAtTheBottomCentreOfTheVisibleFrameAndBuildsThePanelOnce) {
    const std::string text = repeated("x", 40);  // 460 wide
    VistrelHUD::shared().show(text);
    ASSERT_EQ(toasts.panelCount(), 1u);
    const auto& panel = toasts.panel();
    EXPECT_TRUE(panel.visible);
    EXPECT_EQ(panel.text, text);
    // Centred on the screen's 960 by taking off half the width, and 34 above the visible frame's
    // bottom at 40, so the bar clears the desktop panel.
    EXPECT_EQ(panel.frame, (Rect{960 - 230, 40 + 34, 460, 54}));
    // The label keeps 16 points free on both sides, so it follows the bar: 460 - 32 = 428.
    EXPECT_EQ(panel.labelFrame, (Rect{16, 14, 428, 26}));
    EXPECT_EQ(panel.accent, RGBAColor::calibrated(0.2, 0.9, 0.72, 1.0));

    const auto& style = panel.style;
    EXPECT_EQ(style.windowLevel, StageWindowLevel::hud);
    // Pins the number at build time, so renumbering the levels stops the compile instead of
    // quietly restacking windows.
    static_assert(static_cast<int>(StageWindowLevel::hud) == 29);
    // The style describes the panel as first built, 520 wide; show then fits the frame and label
    // to the text.
    EXPECT_EQ(style.contentRect, (Rect{0, 0, 520, 54}));
    EXPECT_EQ(style.labelFrame, (Rect{16, 14, 488, 26}));
    EXPECT_EQ(style.background, RGBAColor::calibrated(0.05, 0.07, 0.12, 0.94));
    EXPECT_EQ(style.cornerRadius, 14);
    EXPECT_EQ(style.borderWidth, 2);
    EXPECT_EQ(style.fontSize, 16);
    EXPECT_TRUE(style.boldFont);

    // The second toast reuses the panel, so the reference taken above sees its new text, accent
    // and frame.
    VistrelHUD::shared().show("Filter: Night", RGBAColor::systemYellow(), 1.6, false);
    EXPECT_EQ(toasts.panelCount(), 1u);
    EXPECT_EQ(panel.text, "Filter: Night");
    EXPECT_EQ(panel.accent.named, RGBAColor::Named::systemYellow);
    EXPECT_EQ(panel.frame, (Rect{960 - 190, 74, 380, 54}));
}

TEST_F(VistrelHUDTest, WithToastsOffOnlyAForcedToastShows) {
    toastsEnabled = false;
    VistrelHUD::shared().show("Zoom 3.0x");
    EXPECT_EQ(toasts.panelCount(), 0u);
    // Nothing may be queued either: a stray hide could later cut short a toast that was really
    // shown.
    EXPECT_EQ(queue.pendingCount(), 0u);
    VistrelHUD::shared().show("Hotkeys registered", VistrelHUD::zoomAccent, 1.6, true);
    ASSERT_EQ(toasts.panelCount(), 1u);
    EXPECT_TRUE(toasts.panel().visible);
}

// The ignored call asks for 5 seconds, so if it touched the timer the forced toast would outlast
// its own 1 second. The checks at 0.99 and 1.0 bracket that moment.
TEST_F(VistrelHUDTest, AnUnforcedToastWhileOffLeavesTheShownOneOnItsOwnTimer) {
    VistrelHUD::shared().show("Forced", VistrelHUD::zoomAccent, 1.0, true);
    toastsEnabled = false;
    queue.advance(0.5);
    VistrelHUD::shared().show("Ignored", VistrelHUD::zoomAccent, 5.0);
    EXPECT_EQ(toasts.panel().text, "Forced");
    queue.advance(0.49);
    EXPECT_TRUE(toasts.panel().visible);
    queue.advance(0.01);
    EXPECT_FALSE(toasts.panel().visible);
}

// The first hide falls at 1.6 and must do nothing, because the second toast, shown at 0.5, is due
// to go at 2.1. The text stays on the panel after hiding.
TEST_F(VistrelHUDTest, OnlyTheLatestToastsTimerHides) {
    VistrelHUD::shared().show("First");
    queue.advance(0.5);
    VistrelHUD::shared().show("Second");
    queue.advance(1.1);  // the first toast's 1.6 s are up
    EXPECT_TRUE(toasts.panel().visible);
    queue.advance(0.499);
    EXPECT_TRUE(toasts.panel().visible);
    queue.advance(0.001);  // 1.6 s after the second
    EXPECT_FALSE(toasts.panel().visible);
    EXPECT_EQ(toasts.panel().text, "Second");
}

TEST_F(VistrelHUDTest, ShowsOnTheScreenHoldingThePointerEvenWhenAnotherIsMain) {
    auto right = FakeDesktop::screenAt(Rect{1920, 200, 1280, 800}, 2);
    right.visibleFrame = Rect{1920, 200, 1280, 770};
    desktop.setScreens({primary, right});
    desktop.setMainScreen(primary);
    desktop.setMouseLocation(Point{2500, 600});
    VistrelHUD::shared().show("Here");
    // The right screen spans 1920 to 3200, so its centre is 1920 + 640, and the height is measured
    // from its own visible bottom at 200.
    EXPECT_EQ(toasts.panel().frame, (Rect{1920 + 640 - 190, 200 + 34, 380, 54}));

    // A pointer outside every screen falls back to the main screen.
    desktop.setMouseLocation(Point{-5000, -5000});
    VistrelHUD::shared().show("Main");
    EXPECT_EQ(toasts.panel().frame, (Rect{960 - 190, 74, 380, 54}));
}

TEST_F(VistrelHUDTest, WithoutAnyScreenTheToastKeepsItsLastFrameAndStillShows) {
    VistrelHUD::shared().show("Placed");
    const Rect placed = toasts.panel().frame;
    // Lets the first toast's 1.6 seconds run out, so the panel is hidden and the second show has
    // to bring it back.
    queue.advance(2.0);
    desktop.setScreens({});
    desktop.setMainScreen(std::nullopt);
    VistrelHUD::shared().show(repeated("w", 60));
    // Sixty characters would ask for a width of 650, but with no screen to place it on the frame
    // is left alone.
    EXPECT_EQ(toasts.panel().frame, placed);
    EXPECT_TRUE(toasts.panel().visible);
    EXPECT_EQ(toasts.panel().timesOrderedFront, 2);
}

// The hide is still queued when its HUD is destroyed, so it must notice that the HUD is gone. The
// fake panel staying visible shows that it did nothing.
TEST_F(VistrelHUDTest, AHideScheduledByADiscardedHudDoesNothing) {
    VistrelHUD::shared().show("Going");
    VistrelHUD::resetSharedForTesting();
    queue.advance(5.0);  // must not touch the destroyed HUD
    EXPECT_TRUE(toasts.panel().visible);
}

// Uses no fixture, because the fixture would install a reader; clearing it first also removes one
// left by another test.
TEST(VistrelHUDDefaults, OrdinaryToastsAreOffUntilAReaderIsInstalled) {
    VistrelHUD::setToastSettingReader(nullptr);
    FakeToastPanels toasts;
    testing::VirtualMainQueue queue;
    Platform p;
    p.mainQueue = &queue;
    p.toastPanels = &toasts;
    testing::PlatformScope scope{p};
    VistrelHUD hud;
    hud.show("Nothing");
    EXPECT_EQ(toasts.panelCount(), 0u);
}

}  // namespace
}  // namespace vistrel

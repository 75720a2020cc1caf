/*
 * Shows toasts through the shared HUD and inspects the real Qt window that results: its geometry,
 * text, lifetime, X properties and pixels. Two clocks are at work: the fixture's queue decides
 * when a toast is due to go, while pumping lets Qt and the X server catch up in real time. The
 * expected positions assume a screen of 1920 by 1080.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include "QtStoreFixture.hpp"
#include "XProbe.hpp"
#include "overlays/VistrelHUD.hpp"
#include "platform/qt/QtToastWidget.hpp"

namespace vistrel::testing {
namespace {

class ToastPanelTest : public QtStoreFixture {
protected:
    // The toast's window, if one was made.
    qt::QtToastWidget* toast() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* t = qobject_cast<qt::QtToastWidget*>(w)) return t;
        }
        return nullptr;
    }
    bool toastVisible() {
        qt::QtToastWidget* t = toast();
        return t && t->isVisible();
    }
    void showForced(const std::string& text, double duration = 1.6) {
        VistrelHUD::shared().show(text, VistrelHUD::zoomAccent, duration, true);
        // If a toast is already up this returns at once, so the fixed pump after it is what gives
        // a replaced text time to be drawn.
        QtTestSession::pumpUntil([&] { return toastVisible(); });
        QtTestSession::pump(30);
    }
};

TEST_F(ToastPanelTest, WidthFollowsTheCharacterCountWithinItsBoundsAtTheBottomCentre) {
    struct Case {
        std::size_t characters;
        int width;
    };
    // 10 characters give the narrowest bar and 40 a width in between; 62 and 90 both give 660, the
    // upper bound.
    const Case cases[] = {{10, 380}, {40, 460}, {62, 660}, {90, 660}};
    for (const Case& c : cases) {
        showForced(std::string(c.characters, 'W'));
        qt::QtToastWidget* t = toast();
        ASSERT_NE(t, nullptr);
        const QRect g = t->geometry();
        EXPECT_EQ(g.width(), c.width) << c.characters << " characters";
        EXPECT_EQ(g.height(), 54);
        // QRect's right edge is left + width - 1, so an even width has its centre rounded down:
        // 380 wide spans 770 to 1149, centre 959.
        EXPECT_EQ(g.center().x(), 960 - (c.width % 2 == 0 ? 1 : 0)) << "centred on the screen";
        EXPECT_EQ(g.bottom() + 1, 1080 - 34) << "34 points above the bottom";
        // Margins of 16 at the sides and 14 above and below: 14 + 26 + 14 makes the height of 54.
        EXPECT_EQ(t->labelRect(), QRectF(16, 14, c.width - 32, 26));
    }
}

TEST_F(ToastPanelTest, TooLongTextIsCutAtItsEnd) {
    const std::string text = "Speaking: " + std::string(120, 'm');
    showForced(text);
    const QString shown = toast()->displayedText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Speaking: "))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    // The full text has 130 characters, so the shown one, ellipsis included, has at most 129.
    EXPECT_LT(shown.size(), int(text.size()));
}

TEST_F(ToastPanelTest, ASecondToastRestartsTheTimerAndOnlyItsOwnHideRemovesIt) {
    showForced("Zoom 2.5x");
    queue.advance(0.5);
    showForced("Zoom 3.1x");
    EXPECT_EQ(toast()->text(), QStringLiteral("Zoom 3.1x"));
    // The first toast was due at 1.6 and the second, shown at 0.5, is due at 2.1. This step
    // reaches 2.09, past the first time only; the next reaches 2.11.
    queue.advance(1.59);
    QtTestSession::pump(20);
    EXPECT_TRUE(toastVisible()) << "the first toast's timer must not hide the second";
    queue.advance(0.02);
    EXPECT_TRUE(QtTestSession::pumpUntil([&] { return !toastVisible(); }));
}

TEST_F(ToastPanelTest, ToastNeverTakesFocusOrClicksAndCarriesVistrelsMarks) {
    showForced("Normal Crisp");
    qt::QtToastWidget* t = toast();
    const Qt::WindowFlags flags = t->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(flags.testFlag(Qt::X11BypassWindowManagerHint));
    EXPECT_FALSE(t->isActiveWindow());

    XProbe x;
    ASSERT_TRUE(x.isConnected());
    const auto id = xcb_window_t(t->winId());
    // WM_CLASS holds two strings, each ended by a null byte, 8 + 8 = 16 bytes. Without the
    // explicit length the expected value would stop at the first null.
    EXPECT_EQ(x.stringProperty(id, "WM_CLASS"), std::string("vistrel\0Vistrel\0", 16));
    EXPECT_TRUE(x.hasProperty(id, "_VISTREL_NO_CAPTURE"));
}

TEST_F(ToastPanelTest, ScreenshotShowsTheDarkBarWithItsAccentOutline) {
    XProbe x;
    // A known light grey behind the toast makes the dark bar stand out and gives the last check
    // its 0xd0.
    x.setRootBackground(0xd0d0d0);
    showForced("Yellow on Black (Clinical)");
    const QImage shot = QtTestSession::rootScreenshot();
    // Saved before the pixel checks, so the picture is there to look at when one fails.
    QtTestSession::saveArtefact(shot, "toast");
    const QRect g = toast()->geometry();
    // Inside the bar, left of the centred text.
    const QColor bar = shot.pixelColor(g.left() + 8, g.center().y());
    EXPECT_LT(bar.lightness(), 40);
    EXPECT_NEAR(bar.blue(), 31, 10);
    // On the outline, halfway along the top edge.
    const QColor outline = shot.pixelColor(g.center().x(), g.top() + 1);
    EXPECT_GT(outline.green(), 180);
    EXPECT_LT(outline.red(), 120);
    // White text somewhere on the middle line.
    bool white = false;
    // Starting 20 pixels in from each end keeps the outline out of the search.
    for (int px = g.left() + 20; px < g.right() - 20 && !white; ++px) {
        white = shot.pixelColor(px, g.center().y()).lightness() > 200;
    }
    EXPECT_TRUE(white);
    // Outside the toast the desktop shows.
    EXPECT_EQ(shot.pixelColor(g.left() - 5, g.center().y()).red(), 0xd0);
}

}  // namespace
}  // namespace vistrel::testing

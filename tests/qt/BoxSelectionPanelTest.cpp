/*
 * Drives the box-selection overlay on a real X server and checks what it reports and draws. A test
 * calls begin(), which waits until one overlay is visible and has the input focus, then sends
 * pointer or key events through XProbe and pumps Qt until the effect shows. The overlay answers
 * through two callbacks that append to selected or count in cancellations, and these record the
 * result of a drag. dragTo() leaves the button down so that the drawing can be examined mid-drag;
 * release() ends the selection and runs the queued clean-up.
 */
#include <cstdlib>

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>

#include "FakeDesktop.hpp"
#include "QtStoreFixture.hpp"
#include "XProbe.hpp"
#include "overlays/BoxZoomSelector.hpp"
#include "platform/qt/QtBoxSelectionWidget.hpp"

namespace vistrel::testing {
namespace {

constexpr std::uint32_t kEscapeKeysym = 0xff1b;
constexpr std::uint32_t kLetterAKeysym = 0x61;

// The real overlay on the X server, driven with the real pointer and keyboard.
class BoxSelectionPanelTest : public QtStoreFixture {
protected:
    void begin() {
        // Both callbacks hold a pointer to this fixture, so a selection has to end before its test
        // does.
        BoxZoomSelector::shared().begin(
            FakeDesktop::screen(1920, 1080), [this](const Rect& r) { selected.push_back(r); },
            [this] { ++cancellations; });
        // Shown, and holding the keyboard, so that Escape and the drag reach it.
        ASSERT_TRUE(QtTestSession::pumpUntil([&] {
            // The count is tested first, so overlay() is not null when its window id is read.
            return visibleOverlays() == 1 && x.inputFocus() == xcb_window_t(overlay()->winId());
        }));
    }
    int visibleOverlays() {
        int count = 0;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // A closed panel stays among the top-level widgets until it is destroyed, so being
            // listed is not enough: it must also be visible.
            if (qobject_cast<qt::QtBoxSelectionWidget*>(w) && w->isVisible()) ++count;
        }
        return count;
    }
    qt::QtBoxSelectionWidget* overlay() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* o = qobject_cast<qt::QtBoxSelectionWidget*>(w);
            if (o && o->isVisible()) return o;
        }
        return nullptr;
    }
    // A left-button drag in root coordinates; the release is left to the caller.
    // The pointer's events reach the overlay in the order they were made, so
    // only the end needs waiting for: the selection spans the whole drag.
    void dragTo(int fromX, int fromY, int toX, int toY) {
        x.movePointer(fromX, fromY);
        x.pressButton();
        x.movePointer((fromX + toX) / 2, (fromY + toY) / 2);
        x.movePointer(toX, toY);
        if (fromX == toX && fromY == toY) return;  // a click draws no selection
        EXPECT_TRUE(QtTestSession::pumpUntil([&] {
            const auto* o = overlay();
            // Both arms become one temporary optional, which the reference keeps alive until the
            // lambda returns. Without an overlay it is empty and the wait goes on.
            const auto& selection = o ? o->drawing().selection : std::nullopt;
            // Absolute differences make the drag's direction irrelevant: from (700, 420) to (500,
            // 300) the wait is for 200 x 120.
            return selection && selection->width() == std::abs(toX - fromX) &&
                   selection->height() == std::abs(toY - fromY);
        })) << "the overlay never showed the whole drag";
    }
    void release() {
        x.releaseButton();
        QtTestSession::pumpUntil([&] { return visibleOverlays() == 0; });
        queue.runPending();  // the closed panel is dropped on a later turn
        QtTestSession::pump(20);
    }
    bool finished() const { return !selected.empty() || cancellations > 0; }

    XProbe x;
    // A list instead of a single rectangle, so that a callback fired twice for one drag is
    // noticed.
    std::vector<Rect> selected;
    int cancellations = 0;
};

TEST_F(BoxSelectionPanelTest, DragsSelectFromTwentyFourPointsAndEitherDirectionGivesOneRectangle) {
    struct Case {
        const char* what;
        int fromX, fromY, toX, toY;
        std::optional<Rect> expected;  // top-left; nothing: a cancellation
    };
    // Both sides need at least 24: the first row is tall enough but one short in width. That drag
    // must still be drawn in full, since dragTo() waits for it; the rejection comes with the
    // release. The two 200 x 120 rows swap start and end and expect the same top-left corner.
    const Case cases[] = {
        {"23 x 200 is too narrow", 300, 200, 323, 400, std::nullopt},
        {"24 x 24 is enough", 300, 200, 324, 224, Rect{300, 200, 24, 24}},
        {"top-left to bottom-right", 500, 300, 700, 420, Rect{500, 300, 200, 120}},
        {"bottom-right to top-left", 700, 420, 500, 300, Rect{500, 300, 200, 120}},
        {"a click without a drag", 800, 800, 800, 800, std::nullopt},
    };
    ASSERT_TRUE(x.isConnected());
    for (const Case& c : cases) {
        selected.clear();
        cancellations = 0;
        begin();
        dragTo(c.fromX, c.fromY, c.toX, c.toY);
        release();
        ASSERT_TRUE(finished()) << c.what;
        if (c.expected) {
            ASSERT_EQ(selected.size(), 1u) << c.what;
            EXPECT_EQ(selected[0], *c.expected) << c.what;
            EXPECT_EQ(cancellations, 0) << c.what;
        } else {
            EXPECT_TRUE(selected.empty()) << c.what;
            EXPECT_EQ(cancellations, 1) << c.what;
        }
        EXPECT_FALSE(BoxZoomSelector::isBoxSelectionActive()) << c.what;
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << c.what << ": the crosshair was not popped";
    }
}

TEST_F(BoxSelectionPanelTest, EscapeCancelsAndOtherKeysDoNothing) {
    begin();
    x.tapKeysym(kLetterAKeysym);
    // Nothing is expected to happen, so there is no condition to wait for; the pause gives a wrong
    // reaction time to appear.
    QtTestSession::pump(80);
    EXPECT_EQ(visibleOverlays(), 1);
    EXPECT_EQ(cancellations, 0);
    x.tapKeysym(kEscapeKeysym);
    ASSERT_TRUE(QtTestSession::pumpUntil([&] { return cancellations == 1; }));
    EXPECT_EQ(visibleOverlays(), 0);
    EXPECT_TRUE(selected.empty());
}

TEST_F(BoxSelectionPanelTest, ASecondBeginLeavesOneOverlayAndOneCursorPush) {
    begin();
    begin();
    EXPECT_EQ(visibleOverlays(), 1);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
    BoxZoomSelector::shared().cancel(true);
    queue.runPending();
    QtTestSession::pump(30);
    EXPECT_EQ(visibleOverlays(), 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "two pushes for one pop";
    EXPECT_EQ(cancellations, 0) << "a silent cancel reports nothing";
}

TEST_F(BoxSelectionPanelTest, OverlayCarriesVistrelsMarksAndTakesTheKeyboard) {
    begin();
    qt::QtBoxSelectionWidget* o = overlay();
    ASSERT_NE(o, nullptr);
    const auto id = xcb_window_t(o->winId());
    // The property holds two strings, each ended by a zero byte: 7 + 1 + 7 + 1 = 16. Without the
    // explicit length the expected string would stop at the first zero.
    EXPECT_EQ(x.stringProperty(id, "WM_CLASS"), std::string("vistrel\0Vistrel\0", 16));
    EXPECT_TRUE(x.hasProperty(id, "_VISTREL_NO_CAPTURE"));
    EXPECT_EQ(o->geometry(), QRect(0, 0, 1920, 1080));
    EXPECT_EQ(x.inputFocus(), id);
    BoxZoomSelector::shared().cancel(true);
}

TEST_F(BoxSelectionPanelTest, ScreenshotShowsTheDimmingTheHoleTheOutlineAndTheReadOut) {
    // An even grey of 200 in each channel, so that red alone tells the dimmed desktop from the
    // undimmed one.
    x.setRootBackground(0xc8c8c8);
    QtTestSession::pump(50);
    begin();
    const QImage hint = QtTestSession::rootScreenshot();
    QtTestSession::saveArtefact(hint, "box-overlay-hint");
    // Copied now, because the drag replaces the label with the read-out.
    const Rect hintPill = overlay()->drawing().label.pill;
    dragTo(600, 400, 792, 508);  // 192 x 108
    QtTestSession::pump(100);
    const QImage shot = QtTestSession::rootScreenshot();
    QtTestSession::saveArtefact(shot, "box-overlay-drag");

    const QColor dimmed = shot.pixelColor(100, 1000);
    // The centre of the box: (600 + 792) / 2 = 696 and (400 + 508) / 2 = 454.
    const QColor hole = shot.pixelColor(696, 454);
    EXPECT_EQ(hole.red(), 0xc8) << "the selection shows the desktop undimmed";
    EXPECT_LT(dimmed.red(), 0xc8 - 40) << "outside the selection the desktop is dimmed";
    EXPECT_GT(dimmed.red(), 0x60) << "dimmed, not blacked out";
    const QColor stroke = shot.pixelColor(696, 400);
    EXPECT_GT(stroke.green(), 200);
    EXPECT_LT(stroke.red(), 110);
    // The read-out pill sits just above the box (its fill, left of the text).
    const Rect pill = overlay()->drawing().label.pill;
    // Pill coordinates count upwards from the bottom of the 1080-high screen. The box's top edge,
    // 400 from the top, is therefore at 680, and so is 1080 - 508 + 108. The pill must start below
    // 695 and reach above 680.
    EXPECT_LT(pill.minY(), 1080 - 508 + 108 + 14 + 1);
    EXPECT_GT(pill.maxY(), 1080 - 400);
    EXPECT_LT(shot.pixelColor(int(pill.minX()) + 5, int(1080 - pill.midY())).lightness(), 60);
    // The hint pill near the top before the drag, gone during it.
    const QPoint hintFill(int(hintPill.minX()) + 5, int(1080 - hintPill.midY()));
    EXPECT_NEAR(1080 - hintPill.midY(), 64, 1);
    EXPECT_LT(hint.pixelColor(hintFill).lightness(), 60);
    EXPECT_GT(shot.pixelColor(hintFill).lightness(), 60);
    // The factor is the screen's size over the box's: 1920 / 192 and 1080 / 108 both give 10.
    EXPECT_EQ(overlay()->drawing().label.text, "192 x 108  \u00B7  10.0x");
    release();
}

}  // namespace
}  // namespace vistrel::testing

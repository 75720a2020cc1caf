/*
 * Shows the corner pill as a real window on a 1920 x 1080 X11 screen and checks what its clicks do
 * to the store, what it paints, and how it ranks among other windows. The fixture builds the pill
 * on the store's commands; a click then travels from a button through the store to the stage,
 * whose recorded calls the tests inspect. Store work waits on a queue that the tests run by hand,
 * so each action has to be settled before its result is read. The focus tests add a second process
 * as the focused application and click through the X server.
 */
#include <gtest/gtest.h>

#include <iostream>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "FakeDesktop.hpp"
#include "QtStoreFixture.hpp"
#include "XProbe.hpp"
#include "model/VistrelStore.hpp"
#include "overlays/BoxZoomSelector.hpp"
#include "controls/CornerPillModel.hpp"
#include "overlays/VistrelHUD.hpp"
#include "platform/qt/QtBoxSelectionWidget.hpp"
#include "controls/QtCornerPillHost.hpp"
#include "controls/QtCornerPillPanel.hpp"
#include "controls/QtCornerPillView.hpp"
#include "platform/qt/QtToastWidget.hpp"

// Handed to posix_spawn so that the child inherits this environment, where an X client looks for
// DISPLAY.
extern char** environ;

namespace vistrel::testing {
namespace {

using Action = CornerPillModel::Action;

// Top-right corner of the 1920 x 1080 screen, 14 points in.
const Rect kPillBottomLeftFrame{1920 - 14 - 312, 1080 - 14 - 34, 312, 34};

class CornerPillTest : public QtStoreFixture {
protected:
    // Makes a store only when the test has none, so a test may prepare its own first. A second
    // call replaces the pill, which ends the life of the reference returned earlier.
    qt::QtCornerPillPanel& showPill() {
        if (!store) makeStore();
        pill_ = std::make_unique<qt::QtCornerPillPanel>(commands());
        pill_->orderFront(kPillBottomLeftFrame);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(pill_.get()));
        QtTestSession::pump(30);
        return *pill_;
    }
    // The command is a toggle, so this is meant for a stage that is down; the state changes only
    // once the queue has run.
    void startStage() {
        commands().toggleStage(ZoomFitMode::fitScreen, LatchEngine::opticalOnly);
        queue.runPending();
        ASSERT_TRUE(store->stageActive());
    }
    // The queue runs on both sides of the event pump: first the work a click has posted, then
    // whatever Qt's event handling posted in turn.
    void settle() {
        queue.runPending();
        QtTestSession::pump(30);
        queue.runPending();
    }
    QPushButton* button(Action action) { return pill_->view().button(action); }

    // The pill works on commands() from the base fixture, so it goes before the base is torn down.
    ~CornerPillTest() override { pill_.reset(); }

    std::unique_ptr<qt::QtCornerPillPanel> pill_;
};

TEST_F(CornerPillTest, ButtonsCallTheStoreOperations) {
    struct Case {
        const char* what;
        Action action;
        std::function<void()> check;
    };
    makeStore();
    // The order matters: zooming out comes first and proves that calls exist before back() is
    // used, and exit comes before hide so that hide runs on a freshly started stage.
    const Case cases[] = {
        {"zoom out", Action::zoomOut, [&] {
             ASSERT_FALSE(stage->calls.empty());
             EXPECT_EQ(stage->calls.back().name, "applyZoomAtPoint");
             EXPECT_EQ(stage->calls.back().multiplier, 0.8);
         }},
        {"zoom in", Action::zoomIn, [&] {
             EXPECT_EQ(stage->calls.back().name, "applyZoomAtPoint");
             // The two steps are inverses, 0.8 being 1 / 1.25: from 2.5, one step in gives 3.125
             // and one step out returns to 2.5.
             EXPECT_EQ(stage->calls.back().multiplier, 1.25);
         }},
        {"box", Action::boxZoom, [&] {
             EXPECT_TRUE(BoxZoomSelector::shared().isActive());
             // The selector is shared by the whole process, so a selection left open would still
             // be active in the next case.
             BoxZoomSelector::shared().cancel(true);
         }},
        {"exit", Action::exitStage, [&] { EXPECT_FALSE(store->stageActive()); }},
        {"hide", Action::hideChrome, [&] {
             EXPECT_FALSE(store->showStageChrome());
             EXPECT_EQ(prefs.value("Vistrel.showStageChrome"), PreferenceValue{false});
         }},
    };
    showPill();
    for (const Case& c : cases) {
        queue.advance(1.0);  // past the toggle debounce
        if (!store->stageActive()) startStage();
        QTest::mouseClick(button(c.action), Qt::LeftButton);
        settle();
        c.check();
        // HasFailure looks at the whole test so far, so after one failing case the later ones are
        // named too; the first name printed is where it began.
        if (::testing::Test::HasFailure()) ADD_FAILURE() << "while checking " << c.what;
    }
}

TEST_F(CornerPillTest, ButtonsCarryTheirLabelsAndTooltipsAndNeverTakeFocus) {
    showPill();
    for (const CornerPillModel::Button& row : CornerPillModel::buttons()) {
        QPushButton* b = button(row.action);
        // Has to stop the test on null, since the next lines dereference the button.
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->toolTip().toStdString(), row.tooltip);
        EXPECT_EQ(b->text().toStdString(), row.label);
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
    }
    EXPECT_EQ(button(Action::hideChrome)->toolTip(),
              QStringLiteral("Hide Border & Corner Badge (Re-enable in Tray Menu / Controls)"));
    // NoFocus on the buttons covers only focus inside Qt; this flag concerns the window itself and
    // tells the window system not to give it keyboard focus.
    EXPECT_TRUE(pill_->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    // The frame passed to orderFront counts y from the bottom of the screen, Qt from the top: 1080
    // - 1032 - 34 = 14.
    EXPECT_EQ(pill_->geometry(), QRect(1920 - 14 - 312, 14, 312, 34));
}

TEST_F(CornerPillTest, ZoomReadOutFollowsTheStoreWhateverChangedIt) {
    showPill();
    QLabel* badge = pill_->view().badge();
    EXPECT_EQ(badge->text(), QStringLiteral("2.5x"));
    // Goes straight to the store without a button, so the label can change only if the view
    // follows the store.
    store->setStageZoomBadgeText("Box 4.0x");  // as the socket or a scroll would
    settle();
    EXPECT_EQ(badge->text(), QStringLiteral("Box 4.0x"));
}

// The longest read-out a box zoom can show, in the pill's real size: drawn
// whole, and every item of the row still inside the pill.
TEST_F(CornerPillTest, TheLongestReadOutShowsInFull) {
    showPill();
    store->setStageZoomBadgeText("Box 12.0x");
    settle();
    QLabel* badge = pill_->view().badge();
    const int needed = badge->fontMetrics().horizontalAdvance(badge->text());
    std::cout << "[pill] read-out needs " << needed << " px, has " << badge->contentsRect().width() << " px\n";
    EXPECT_GE(badge->contentsRect().width(), needed) << "the read-out is cut off";
    // Direct children only, because geometry() is relative to the parent: deeper widgets would be
    // measured from another origin than the pill's.
    for (QWidget* item : pill_->view().findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // QRect::right() is left + width - 1, so in a view 312 wide the last column allowed is
        // 311.
        EXPECT_LE(item->geometry().right(), pill_->view().width() - 1) << item->metaObject()->className();
        EXPECT_GE(item->width(), std::min(item->sizeHint().width(), item->minimumSizeHint().width()))
            << item->metaObject()->className() << " is squeezed";
    }

    // On screen: the read-out's colour reaches the last character's cell.
    const QImage shot = pill_->view().grab().toImage();
    const QRect text = badge->geometry();
    // Takes the text to start at the badge's left edge. With left 100, a needed width of 60 and an
    // "x" 7 wide, the scan covers columns 153 to 159.
    const int lastCell = text.left() + needed - badge->fontMetrics().horizontalAdvance(QStringLiteral("x"));
    bool drawn = false;
    for (int x = lastCell; x < text.left() + needed && !drawn; ++x) {
        for (int y = text.top(); y <= text.bottom() && !drawn; ++y) {
            const QColor c = shot.pixelColor(x, y);
            drawn = c.green() > 150 && c.red() < 200;  // the read-out's green, not the dark fill
        }
    }
    EXPECT_TRUE(drawn) << "the read-out's last character is not on screen";
}

// A client of its own that the window manager focuses, standing for the
// magnified application.
class TestWindowProcess {
public:
    // Blocks until the client prints "ready" and its window id, or closes its output. Any failure
    // leaves window_ at XCB_WINDOW_NONE, which the test checks before going on.
    explicit TestWindowProcess(const std::string& client) {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const char* argv[] = {client.c_str(), "--title", "Magnified App", "--geometry", "800x600+200+200", nullptr};
        // posix_spawn returns an error number and may leave the pid undefined, so it is set back
        // to -1 for the destructor's check.
        if (posix_spawn(&pid_, client.c_str(), &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent's copy of the write end must be closed before reading; otherwise a client
        // that dies silently would never give end of file, and fscanf would hang.
        close(fds[1]);
        // fdopen takes over the descriptor, so fclose below also closes the pipe's read end.
        if (FILE* out = fdopen(fds[0], "r")) {
            unsigned long id = 0;
            if (std::fscanf(out, "ready %lu", &id) == 1) window_ = xcb_window_t(id);
            std::fclose(out);
        }
    }
    ~TestWindowProcess() {
        // The guard matters because kill with -1 signals every process the user may signal.
        // Waiting afterwards reaps the child.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    xcb_window_t window() const { return window_; }

private:
    pid_t pid_ = -1;
    xcb_window_t window_ = XCB_WINDOW_NONE;
};

// The pill is shown two ways: in its own Qt window, and inside the stage's
// pill panel (an X window made elsewhere) through the host. Neither may take
// the focus from the application being magnified.
enum class Hosting { ownWindow, embeddedInStagePanel };

class CornerPillFocusTest : public CornerPillTest, public ::testing::WithParamInterface<Hosting> {};

TEST_P(CornerPillFocusTest, ClickingThePillKeepsTheApplicationUnderItFocused) {
#ifndef VISTREL_TEST_WINDOW_CLIENT
    GTEST_SKIP() << "the X11 test window client is not built";
#else
    XProbe x;
    ASSERT_TRUE(x.isConnected());
    TestWindowProcess app(VISTREL_TEST_WINDOW_CLIENT);
    ASSERT_NE(app.window(), xcb_window_t(XCB_WINDOW_NONE));
    // Activation and input focus are separate in X11, so both are awaited before the pill exists;
    // the closing checks compare against this starting point.
    ASSERT_TRUE(QtTestSession::pumpUntil([&] { return x.activeWindow() == app.window(); }))
        << "the window manager never activated the test window";
    ASSERT_TRUE(QtTestSession::pumpUntil([&] { return x.inputFocus() == app.window(); }));

    makeStore();
    startStage();
    QPushButton* plus = nullptr;
    std::unique_ptr<qt::QtCornerPillHost> host;
    xcb_window_t stagePanel = XCB_WINDOW_NONE;
    if (GetParam() == Hosting::ownWindow) {
        showPill();
        plus = button(Action::zoomIn);
    } else {
        // Plain X coordinates, counted from the top: columns 1594 to 1905 and rows 14 to 47, the
        // same place as the pill's own window.
        stagePanel = x.createPanel(1920 - 14 - 312, 14, 312, 34);
        host = std::make_unique<qt::QtCornerPillHost>(commands());
        host->embed(stagePanel, Size{312, 34});
        ASSERT_NE(host->view(), nullptr);
        ASSERT_TRUE(QtTestSession::pumpUntil([&] { return host->view()->isVisible(); }));
        QtTestSession::pump(100);
        EXPECT_EQ(x.topLevelOf(host->embeddedWindow()), stagePanel) << "the view sits inside the stage's panel";
        plus = host->view()->button(Action::zoomIn);
    }
    // Starting the stage may already have recorded calls, so the click is recognised by growth of
    // the list.
    const std::size_t callsBefore = stage->calls.size();
    const QPoint centre = plus->mapToGlobal(plus->rect().center());
    // Checks that the button maps to real screen coordinates in both hostings, since the pointer
    // is sent there next.
    EXPECT_GT(centre.x(), 1920 - 14 - 312);
    EXPECT_LT(centre.y(), 14 + 34);
    // QTest::mouseClick would hand the event directly to the widget; going through the X server
    // gives the window manager its chance to move the focus.
    x.movePointer(centre.x(), centre.y());
    QtTestSession::pump(30);
    x.pressButton();
    QtTestSession::pump(30);
    x.releaseButton();
    ASSERT_TRUE(QtTestSession::pumpUntil([&] { return stage->calls.size() > callsBefore; }))
        << "the click did not reach the pill";
    EXPECT_EQ(stage->calls.back().name, "applyZoomAtPoint");
    // Leaves time for a late focus change to arrive, without which the checks below could pass too
    // early.
    QtTestSession::pump(150);
    EXPECT_EQ(x.activeWindow(), app.window());
    EXPECT_EQ(x.inputFocus(), app.window());
    // The host goes before the panel, because destroying an X window also destroys the windows
    // embedded in it.
    host.reset();
    if (stagePanel != XCB_WINDOW_NONE) x.destroyWindow(stagePanel);
#endif
}

// The last argument names each case; gtest allows only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Hostings, CornerPillFocusTest,
                         ::testing::Values(Hosting::ownWindow, Hosting::embeddedInStagePanel),
                         [](const auto& info) {
                             return info.param == Hosting::ownWindow ? "OwnWindow" : "EmbeddedInStagePanel";
                         });

TEST_F(CornerPillTest, PanelsStackByLevelWhicheverShowsLast) {
    XProbe x;
    makeStore();
    VistrelHUD::shared().show("Zoom 2.5x", VistrelHUD::zoomAccent, 5.0, true);
    BoxZoomSelector::shared().begin(FakeDesktop::screen(1920, 1080), [](const Rect&) {}, [] {});
    showPill();  // shown last, yet it belongs below the other two
    QtTestSession::pump(50);

    WId toast = 0, box = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible()) continue;
        if (qobject_cast<qt::QtToastWidget*>(w)) toast = w->winId();
        if (qobject_cast<qt::QtBoxSelectionWidget*>(w)) box = w->winId();
    }
    ASSERT_NE(toast, 0u);
    ASSERT_NE(box, 0u);
    const auto order = x.stackingOrder();
    // Gives the index in the stacking order, where larger means nearer the front. The top-level
    // ancestor is looked up first because a window manager may wrap a window in a frame, and -1
    // means that none was found.
    const auto position = [&](WId id) {
        const auto top = x.topLevelOf(xcb_window_t(id));
        return top ? std::find(order.begin(), order.end(), *top) - order.begin() : -1;
    };
    const auto pill = position(pill_->winId());
    EXPECT_LT(pill, position(box));
    EXPECT_LT(position(box), position(toast));
    BoxZoomSelector::shared().cancel(true);
}

TEST_F(CornerPillTest, ScreenshotShowsTheDarkPillWithItsButtons) {
    XProbe x;
    // A light desktop makes a missing pill show up: its lightness of 200 is far above the limit of
    // 50 used for the dark fill.
    x.setRootBackground(0xc8c8c8);
    makeStore();
    store->setStageZoomBadgeText("3.0x");
    showPill();
    QtTestSession::pump(50);
    const QImage shot = QtTestSession::rootScreenshot();
    QtTestSession::saveArtefact(shot.copy(1920 - 14 - 312 - 20, 0, 312 + 40, 34 + 40), "corner-pill");

    const QRect g = pill_->geometry();
    // The pill's dark fill between the mark and the read-out's left edge.
    const QColor fill = shot.pixelColor(g.left() + 4, g.center().y());
    EXPECT_LT(fill.lightness(), 50);
    // The exit button's accent fill, at the button's left padding.
    QPushButton* exit = button(Action::exitStage);
    // Three pixels in from the left edge lies in the padding, so the sample hits the fill and not
    // a letter of the label.
    const QPoint exitPad = exit->mapToGlobal(QPoint(3, exit->height() / 2));
    const QColor accent = shot.pixelColor(exitPad);
    EXPECT_NEAR(accent.red(), 51, 12);
    EXPECT_NEAR(accent.green(), 230, 12);
    EXPECT_NEAR(accent.blue(), 189, 12);
    // Around the pill the desktop is untouched.
    EXPECT_EQ(shot.pixelColor(g.left() - 4, g.center().y()).red(), 0xc8);
}

}  // namespace
}  // namespace vistrel::testing

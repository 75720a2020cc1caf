#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QSlider>
#include <QTest>

#include "QtStoreFixture.hpp"
#include "controls/ControlsWindow.hpp"
#include "controls/ModePicker.hpp"
#include "model/PermissionStatus.hpp"
#include "model/SettingsTable.hpp"
#include "model/VistrelStore.hpp"
#include "services/ProductServices.hpp"

namespace vistrel::testing {
namespace {

using controls::ControlsWindow;

// The card as the application shows it: inside a real controls window, so
// that what the store says reaches the rows through the window's own
// change relay, and the rows sit in the window's scrolling column.
class KeyboardFollowingCardTest : public QtStoreFixture {
protected:
    ~KeyboardFollowingCardTest() override { window_.reset(); }

    QWidget& open() {
        if (!store) makeStore();
        window_ = std::make_unique<ControlsWindow>(commands(), ProductServices::shared());
        window_->present();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        card_ = window_->findChild<QWidget*>(QStringLiteral("keyboardFollowingCard"));
        if (!card_) throw std::runtime_error("the window holds no keyboardFollowingCard");
        if (auto* scroll = window_->findChild<QScrollArea*>()) scroll->ensureWidgetVisible(card_);
        settle();
        return *card_;
    }
    // Lets queued refreshes and the store's own due work run.
    void settle() {
        queue.runPending();
        QtTestSession::pump(30);
        queue.runPending();
    }
    template <class T>
    T& find(const char* name) {
        T* widget = card_ ? card_->findChild<T*>(QString::fromUtf8(name)) : nullptr;
        if (!widget) throw std::runtime_error(std::string("not in the card: ") + name);
        return *widget;
    }
    QCheckBox& toggle(const char* property) { return find<QCheckBox>(property); }
    // On the box itself: a short label leaves the middle of the row blank.
    void clickToggle(const char* property) {
        QCheckBox& box = toggle(property);
        QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(8, box.height() / 2));
    }
    controls::ModePicker& picker() { return find<controls::ModePicker>("trackingMode"); }
    QSlider& slider() { return find<QSlider>("trackingRestDelaySlider"); }
    QString delayText() { return find<QLabel>("trackingRestDelayLabel").text(); }
    QLabel& idleLine() { return find<QLabel>("keyboardFollowingIdle"); }
    static bool setDelayThroughTable(VistrelStore& store, double seconds) {
        return findSetting("trackingRestDelay")->set(store, PreferenceValue{seconds});
    }

    std::unique_ptr<ControlsWindow> window_;
    QWidget* card_ = nullptr;
};

// Each row both ways: the user's operation lands in the store, and a change
// made elsewhere (the hot key, the socket, a script) is shown by the row.
TEST_F(KeyboardFollowingCardTest, EachRowWritesItsSettingAndShowsTheStoresValue) {
    open();
    // The store's defaults, as the rows show them before anything is touched.
    EXPECT_FALSE(toggle("focusTrackingEnabled").isChecked());
    EXPECT_FALSE(toggle("caretTrackingEnabled").isChecked());
    EXPECT_EQ(picker().selectedRaw(), "push");
    EXPECT_EQ(slider().value(), 300);
    EXPECT_EQ(delayText(), QStringLiteral("Pointer rest before following: 300 ms"));

    struct Case {
        const char* row;
        std::function<void()> operate;
        std::function<void()> expectWritten;
        std::function<void()> changeElsewhere;
        std::function<void()> expectShown;
    };
    const Case cases[] = {
        {"focus switch", [&] { clickToggle("focusTrackingEnabled"); },
         [&] { EXPECT_TRUE(store->focusTrackingEnabled()); },
         [&] { findSetting("focusTrackingEnabled")->set(*store, PreferenceValue{false}); },
         [&] { EXPECT_FALSE(toggle("focusTrackingEnabled").isChecked()); }},
        {"caret switch", [&] { clickToggle("caretTrackingEnabled"); },
         [&] { EXPECT_TRUE(store->caretTrackingEnabled()); },
         [&] { commands().toggleCaretTracking(); },  // as Alt+Super+C does
         [&] { EXPECT_FALSE(toggle("caretTrackingEnabled").isChecked()); }},
        {"tracking mode", [&] { QTest::keyClick(picker().popUp(), Qt::Key_Down); },
         [&] { EXPECT_EQ(store->trackingMode(), TrackingMode::centred); },
         [&] { store->setTrackingMode(TrackingMode::proportional); },
         [&] {
             EXPECT_EQ(picker().selectedRaw(), "proportional");
             EXPECT_EQ(picker().popUp()->currentText(), QStringLiteral("Proportional"));
         }},
        {"rest delay", [&] { QTest::keyClick(&slider(), Qt::Key_PageUp); },
         [&] { EXPECT_DOUBLE_EQ(store->trackingRestDelay(), 0.55); },
         [&] { ASSERT_TRUE(setDelayThroughTable(*store, 1.2)); },
         [&] {
             EXPECT_EQ(slider().value(), 1200);
             EXPECT_EQ(delayText(), QStringLiteral("Pointer rest before following: 1200 ms"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        c.operate();
        settle();
        c.expectWritten();
        c.changeElsewhere();
        settle();
        c.expectShown();
    }
}

// The slider offers exactly the delays the settings table accepts: its ends
// are taken, nothing beyond them can be chosen, and a value the table
// refuses from elsewhere changes neither the store nor the row.
TEST_F(KeyboardFollowingCardTest, RestDelayStaysWithinTheTablesRange) {
    open();
    QSlider& delay = slider();
    EXPECT_FALSE(setDelayThroughTable(*store, (delay.minimum() - 1) / 1000.0)) << "the table accepts less";
    EXPECT_FALSE(setDelayThroughTable(*store, (delay.maximum() + 1) / 1000.0)) << "the table accepts more";
    struct Case {
        const char* what;
        Qt::Key key;
        double seconds;
        const char* shown;
    };
    const Case cases[] = {
        {"End", Qt::Key_End, 3.0, "Pointer rest before following: 3000 ms"},
        {"Right past the end", Qt::Key_Right, 3.0, "Pointer rest before following: 3000 ms"},
        {"Home", Qt::Key_Home, 0.05, "Pointer rest before following: 50 ms"},
        {"Left past the start", Qt::Key_Left, 0.05, "Pointer rest before following: 50 ms"},
        {"one step right", Qt::Key_Right, 0.1, "Pointer rest before following: 100 ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTest::keyClick(&delay, c.key);
        settle();
        EXPECT_DOUBLE_EQ(store->trackingRestDelay(), c.seconds);
        EXPECT_EQ(delayText(), QString::fromUtf8(c.shown));
    }

    const double refused[] = {0.0, 0.049, 3.001, 60.0, -1.0, std::numeric_limits<double>::quiet_NaN()};
    for (double seconds : refused) {
        SCOPED_TRACE(seconds);
        EXPECT_FALSE(setDelayThroughTable(*store, seconds));
        settle();
        EXPECT_DOUBLE_EQ(store->trackingRestDelay(), 0.1);
        EXPECT_EQ(delay.value(), 100);
        EXPECT_EQ(delayText(), QStringLiteral("Pointer rest before following: 100 ms"));
    }
}

// A delay set elsewhere finer than the slider's whole milliseconds is shown
// to the nearest one and never written back in the slider's rounding.
TEST_F(KeyboardFollowingCardTest, AFinerDelayIsShownRoundedAndNotRewritten) {
    open();
    prefs.clearWrites();
    ASSERT_TRUE(setDelayThroughTable(*store, 0.3254));
    settle();
    window_->close();
    window_->present();
    settle();
    EXPECT_EQ(delayText(), QStringLiteral("Pointer rest before following: 325 ms"));
    EXPECT_EQ(slider().value(), 325);
    EXPECT_DOUBLE_EQ(store->trackingRestDelay(), 0.3254);
    const std::vector<std::string> keys = prefs.writtenKeys();
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "Vistrel.trackingRestDelay"), 1)
        << "showing the delay wrote it again";
}

// Without the accessibility bus no focus or caret event arrives, so the card
// says why the switches do nothing, and says nothing once the bus is there,
// whatever else the desktop lacks; a change while the window is open is followed.
TEST_F(KeyboardFollowingCardTest, IdleLineShowsExactlyWhileTheAccessibilityBusIsOff) {
    struct Case {
        const char* name;
        std::vector<std::string> missingExtensions;
        std::optional<bool> busEnabled;
        bool idle;
    };
    const Case cases[] = {
        {"bus off", {}, false, true},
        {"no accessibility service", {}, std::nullopt, true},
        {"bus on", {}, true, false},
        // Clicks through the stage need XTEST; following the keyboard does not.
        {"no XTEST, bus on", {"XTEST"}, true, false},
        {"no XTEST, bus off", {"XTEST"}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        store->setAccessibilityStatus(PermissionStatus::accessibility(c.missingExtensions, c.busEnabled));
        settle();
        EXPECT_EQ(idleLine().isVisible(), c.idle);
        EXPECT_EQ(idleLine().text(), QStringLiteral("Following is idle: the accessibility bus is off. "
                                                    "Turn it on under Linux Permissions below."));

        // The bus switched the other way.
        store->setAccessibilityStatus(PermissionStatus::accessibility({}, c.idle));
        settle();
        EXPECT_EQ(idleLine().isVisible(), !c.idle) << "the line did not follow a change while open";
        window_.reset();
    }
}

// The window is of fixed height: its column scrolls down to the card, whose
// rows all show in full once it is scrolled into view.
TEST_F(KeyboardFollowingCardTest, TheWindowScrollsToTheWholeCard) {
    QWidget& card = open();
    auto* scroll = window_->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_GE(card.height(), card.minimumSizeHint().height()) << "the card is squeezed";
    for (QWidget* row : {static_cast<QWidget*>(&toggle("focusTrackingEnabled")), static_cast<QWidget*>(&slider())}) {
        SCOPED_TRACE(row->objectName().toStdString());
        scroll->ensureWidgetVisible(row);
        settle();
        const QRect shown(row->mapTo(scroll->viewport(), QPoint(0, 0)), row->size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(shown)) << "the row cannot be scrolled into view";
    }
    const QRect whole(card.mapTo(scroll->viewport(), QPoint(0, 0)), card.size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(whole)) << "the card is taller than the window shows";
    QtTestSession::saveArtefact(window_->grab().toImage(), "controls-window-keyboard-following");
}

// The list a pop-up menu opens is the menu's own, named through it.
bool insideAPopUp(const QWidget* widget, const QWidget* card) {
    for (const QWidget* up = widget->parentWidget(); up && up != card; up = up->parentWidget()) {
        if (qobject_cast<const QComboBox*>(up)) return true;
    }
    return false;
}

// Every control of the card has a name the tests find it by and a name a
// screen reader says; a user who follows the keyboard may well use both.
TEST_F(KeyboardFollowingCardTest, EveryControlHasANameAndASpokenName) {
    QWidget& card = open();
    int controls = 0;
    for (QWidget* widget : card.findChildren<QWidget*>()) {
        const bool operable = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget) ||
                              qobject_cast<QAbstractSlider*>(widget);
        if (!operable || insideAPopUp(widget, &card)) continue;
        ++controls;
        const QString name = widget->objectName();
        EXPECT_FALSE(name.isEmpty()) << widget->metaObject()->className() << " has no object name";
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(spoken, nullptr) << name.toStdString();
        EXPECT_FALSE(spoken->text(QAccessible::Name).isEmpty()) << name.toStdString() << " has no spoken name";
    }
    EXPECT_GE(controls, 4) << "the two switches, the mode and the delay";
}

}  // namespace
}  // namespace vistrel::testing

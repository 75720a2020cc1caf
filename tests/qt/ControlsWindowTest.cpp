/*
 * Opens the controls window over a test store and checks both directions: clicks, keys and picker
 * choices must change the store, and changes to the store must show in the window. open() makes a
 * store unless the test has made one, so a test that needs a starting state calls makeStore() and
 * sets it before open(). Widgets are found by object name. Refreshes are queued, so settle() has
 * to run between a change and the check of its effect. Permissions, edition and reduced motion are
 * read again on showing, which tests provoke by closing or hiding the window and presenting it
 * again.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include "QtStoreFixture.hpp"
#include "XProbe.hpp"
#include "controls/ControlsButton.hpp"
#include "controls/ControlsWindow.hpp"
#include "controls/ModePicker.hpp"
#include "input/ControlHooks.hpp"
#include "model/VistrelStore.hpp"
#include "platform/MotionPreference.hpp"
#include "services/ProductServices.hpp"
#include "speech/ScreenReadingHooks.hpp"

namespace vistrel::testing {
namespace {

using controls::ControlsWindow;

class ControlsWindowTest : public QtStoreFixture {
protected:
    ControlsWindow& open(controls::ControlsActions actions = {}) {
        // A store the test has already prepared is kept, with the values set on it.
        if (!store) makeStore();
        window_ = std::make_unique<ControlsWindow>(commands(), ProductServices::shared(), std::move(actions));
        window_->present();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        settle();
        return *window_;
    }
    // Lets queued refreshes and the store's own due work run.
    void settle() {
        // The first run handles what the test step queued, the pump lets Qt deliver its events,
        // and the second run handles what those events queued in turn.
        queue.runPending();
        QtTestSession::pump(30);
        queue.runPending();
    }
    template <class T>
    T* find(const char* name) {
        T* widget = window_->findChild<T*>(QString::fromUtf8(name));
        // A fatal assertion cannot be used in a function that returns a value. A missing widget is
        // recorded as a failure and null is returned, so callers that would go on to use it can
        // stop with ASSERT_NE.
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    void click(const char* name) {
        QAbstractButton* button = find<QAbstractButton>(name);
        ASSERT_NE(button, nullptr);
        // Visible here means shown, not scrolled into view: a button further down the column
        // passes too, and the click below is sent straight to the widget wherever it lies.
        ASSERT_TRUE(button->isVisible()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }
    QString text(const char* name) { return find<QLabel>(name)->text(); }
    // Drags the slider's knob sideways with the real pointer.
    void dragKnob(QSlider& slider, int dx) {
        // QSlider's own way of filling this option is protected, so it is filled by hand. The
        // style needs the orientation, range and position to work out where the knob is.
        QStyleOptionSlider option;
        option.initFrom(&slider);
        option.orientation = slider.orientation();
        option.minimum = slider.minimum();
        option.maximum = slider.maximum();
        option.sliderPosition = slider.sliderPosition();
        option.sliderValue = slider.value();
        const QRect knob = slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider);
        const QPoint start = slider.mapToGlobal(knob.center());
        XProbe x;
        // Unlike QTest's events, which go to a given widget, these go to whatever lies under the
        // pointer, so the slider has to be on screen and uncovered.
        x.movePointer(start.x(), start.y());
        QtTestSession::pump(20);
        x.pressButton();
        QtTestSession::pump(20);
        for (int step = 1; step <= 4; ++step) {
            // Multiplying before dividing keeps small drags alive: a dx of 3 gives offsets 0, 1, 2
            // and 3, whereas 3 / 4 taken first would be 0 at each step. The last step lands on
            // exactly dx.
            x.movePointer(start.x() + dx * step / 4, start.y());
            QtTestSession::pump(20);
        }
        x.releaseButton();
        QtTestSession::pump(30);
    }

    // The window goes before the base fixture, whose commands it was given.
    ~ControlsWindowTest() override { window_.reset(); }

    std::unique_ptr<ControlsWindow> window_;
};

TEST_F(ControlsWindowTest, WindowIsTitledFixedSizeAndHoldsTheNineCardsInOrder) {
    ControlsWindow& w = open();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Vistrel Controls"));
    EXPECT_EQ(w.size(), QSize(480, 700));
    const char* order[] = {"headerCard",          "quickActionsCard",      "stageOverlayAndPanCard",
                           "profileAndAccessibilityCard", "keyboardFollowingCard", "engineAndFilterCard",
                           "shortcutsCard",       "permissionsCard",       "dorvelFooter"};
    // Starts below zero so that a first card at y = 0 passes the strict comparison.
    int lastY = -1;
    for (const char* name : order) {
        QWidget* card = find<QWidget>(name);
        ASSERT_NE(card, nullptr);
        EXPECT_GT(card->y(), lastY) << name << " is out of order";
        lastY = card->y();
    }
    // Nothing is pushed out sideways: the column fits beside the scroll bar
    // with its 16-point inset on both sides.
    QWidget* column = find<QWidget>("cardColumn");
    QScrollArea* scroll = w.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_LE(column->width(), scroll->viewport()->width());
    // QRect::right() is the last column inside the rectangle, left + width - 1, hence the extra 1.
    // In a column 460 wide, a 16-point inset puts the card's last pixel at 443.
    EXPECT_EQ(find<QWidget>("headerCard")->geometry().right(), column->width() - 16 - 1);
}

TEST_F(ControlsWindowTest, ZoomSliderNeverLeavesItsRangeOrGrid) {
    open();
    QSlider* slider = find<QSlider>("defaultZoomSlider");
    slider->setFocus();
    struct Case {
        const char* what;
        std::function<void()> act;
        double expected;
    };
    // The rows depend on their order, since each starts from the value the one before left: Home
    // gives 1.5, Left stays there, Right makes 1.75 and PageUp 2.0. PageUp therefore moves by one
    // step of 0.25, the same as an arrow key.
    const Case cases[] = {
        {"End", [&] { QTest::keyClick(slider, Qt::Key_End); }, 6.0},
        {"Right past the end", [&] { QTest::keyClick(slider, Qt::Key_Right); }, 6.0},
        {"Home", [&] { QTest::keyClick(slider, Qt::Key_Home); }, 1.5},
        {"Left past the start", [&] { QTest::keyClick(slider, Qt::Key_Left); }, 1.5},
        {"one step right", [&] { QTest::keyClick(slider, Qt::Key_Right); }, 1.75},
        {"PageUp", [&] { QTest::keyClick(slider, Qt::Key_PageUp); }, 2.0},
        {"a drag of the knob past the right end", [&] { dragKnob(*slider, 400); }, 6.0},
        {"a drag of the knob past the left end", [&] { dragKnob(*slider, -600); }, 1.5},
        {"a drag of the knob by a fraction of a step", [&] {
             // The drag before this left the slider at 1.5. One step to 1.75 moves it off the end,
             // so that a small drag has room to go wrong in both directions.
             QTest::keyClick(slider, Qt::Key_Right);
             settle();
             dragKnob(*slider, 3);
         }, 1.75},
    };
    for (const Case& c : cases) {
        c.act();
        settle();
        const double zoom = store->defaultFullscreenZoom();
        EXPECT_DOUBLE_EQ(zoom, c.expected) << c.what;
        EXPECT_GE(zoom, 1.5) << c.what;
        EXPECT_LE(zoom, 6.0) << c.what;
        // Multiples of 0.25 are exact in binary, so four times the zoom must be a whole number:
        // 1.75 gives 7, while 1.8 would give 7.2.
        EXPECT_DOUBLE_EQ(zoom * 4, std::round(zoom * 4)) << c.what << " left the 0.25 grid";
    }
}

TEST_F(ControlsWindowTest, ResetButtonSetsExactlyTwoAndAHalf) {
    makeStore();
    store->setDefaultFullscreenZoom(4.75);
    open();
    // The label rounds to one decimal, so 4.75 reads as 4.8. It cannot show whether a value is
    // exact, which is why the store is compared as well.
    EXPECT_EQ(text("defaultZoomLabel"), QStringLiteral("Default 4.8x"));
    click("defaultZoomReset");
    EXPECT_EQ(store->defaultFullscreenZoom(), 2.5);
    EXPECT_EQ(text("defaultZoomLabel"), QStringLiteral("Default 2.5x"));
    // The slider counts steps of 0.25 from 1.5, so 2.5 is (2.5 - 1.5) / 0.25 = 4.
    EXPECT_EQ(find<QSlider>("defaultZoomSlider")->value(), 4);
}

TEST_F(ControlsWindowTest, AStoredZoomOffTheGridIsShownButNeverRewritten) {
    makeStore();
    store->setDefaultFullscreenZoom(8.0);  // accepted by the store, beyond the slider
    prefs.clearWrites();
    open();
    // The slider can go no further than its end, which stands for 6.0. Were that position taken
    // for a choice by the user, merely opening the window would lower the stored 8.0.
    EXPECT_EQ(find<QSlider>("defaultZoomSlider")->value(), find<QSlider>("defaultZoomSlider")->maximum());
    EXPECT_EQ(store->defaultFullscreenZoom(), 8.0);
    EXPECT_EQ(text("defaultZoomLabel"), QStringLiteral("Default 8.0x"));
}

TEST_F(ControlsWindowTest, LatchButtonFollowsTheStageAndAlwaysLatchesOptically) {
    makeStore();
    // Chosen before opening, so that the optical stage starting below cannot be put down to the
    // engine setting.
    store->setEngineMode(ZoomEngineMode::nativeFrame);
    open();
    QPushButton* latch = find<QPushButton>("latchButton");
    EXPECT_EQ(latch->text(), QStringLiteral("Zoom Latch (F3)"));
    click("latchButton");
    EXPECT_TRUE(store->stageActive());
    EXPECT_TRUE(stage->running) << "the optical stage starts even with the native engine chosen";
    EXPECT_EQ(latch->text(), QStringLiteral("Exit Zoom (F3)"));
    queue.advance(1.0);  // past the toggle debounce
    click("latchButton");
    EXPECT_FALSE(store->stageActive());
    EXPECT_EQ(latch->text(), QStringLiteral("Zoom Latch (F3)"));
}

TEST_F(ControlsWindowTest, ProfileButtonFlipsBetweenTheTwoPresets) {
    makeStore();
    commands().applyProfile(ZoomProfile::lowVision);
    open();
    auto* profile = find<controls::ControlsButton>("profileButton");
    ASSERT_NE(profile, nullptr);
    // The button names the preset a click would switch to, not the one in force: under low vision
    // it offers the studio preset.
    EXPECT_EQ(profile->text(), QStringLiteral("Studio Preset"));
    // Kept before the click, which changes the tint; the two colours are compared afterwards.
    const QColor grey = profile->tint();
    click("profileButton");
    EXPECT_FALSE(store->lowVisionProfile());
    EXPECT_EQ(profile->text(), QStringLiteral("Enable Low-Vision"));
    EXPECT_GT(profile->tint().redF(), 0.9) << "yellow";
    EXPECT_LT(profile->tint().blueF(), 0.1) << "yellow";
    EXPECT_NEAR(grey.redF(), grey.blueF(), 0.05) << "the studio preset button is grey";
    click("profileButton");
    EXPECT_TRUE(store->lowVisionProfile());
}

TEST_F(ControlsWindowTest, HaloDragsTheRailAlongWhenChangedFromOutsideWhileOpen) {
    // The rail follows through the open window and not through the store's setter: the next test
    // makes the same call with the window hidden, and there the rail stays off.
    open();
    // As the socket or the menu would: straight on the store.
    store->setCursorHaloEnabled(true);
    settle();
    EXPECT_TRUE(store->readingRailEnabled());
    EXPECT_TRUE(find<QCheckBox>("cursorHaloEnabled")->isChecked());
    store->setCursorHaloEnabled(false);
    settle();
    EXPECT_FALSE(store->readingRailEnabled());
    // And from the window's own switch.
    QTest::mouseClick(find<QCheckBox>("cursorHaloEnabled"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(store->cursorHaloEnabled());
    EXPECT_TRUE(store->readingRailEnabled());
}

TEST_F(ControlsWindowTest, HaloChangedWhileTheWindowIsHiddenLeavesTheRailAlone) {
    open();
    window_->close();
    settle();
    store->setCursorHaloEnabled(true);
    settle();
    EXPECT_FALSE(store->readingRailEnabled());
    // The halo now differs from what the window last showed. It has to take the new value as its
    // starting point, without treating the difference as a switch just made.
    window_->present();
    settle();
    EXPECT_FALSE(store->readingRailEnabled()) << "showing again is no change of the halo";
}

TEST_F(ControlsWindowTest, EverySwitchWritesItsSettingThroughTheStore) {
    open();
    struct Case {
        const char* property;
        std::function<bool()> read;
    };
    const Case cases[] = {
        {"showStageChrome", [&] { return store->showStageChrome(); }},
        {"showToastNotifications", [&] { return store->showToastNotifications(); }},
        {"doubleTapCtrlEnabled", [&] { return store->doubleTapCtrlEnabled(); }},
        {"spokenCuesEnabled", [&] { return store->spokenCuesEnabled(); }},
        {"escapeExitsStage", [&] { return store->escapeExitsStage(); }},
    };
    for (const Case& c : cases) {
        // Each box's object name is the name of its setting, so one string finds the widget and
        // labels the failures.
        QCheckBox* box = find<QCheckBox>(c.property);
        ASSERT_NE(box, nullptr);
        // Taken from the store, so the test holds whatever the defaults are: the box must agree
        // with it first, and one click must turn it over.
        const bool before = c.read();
        EXPECT_EQ(box->isChecked(), before) << c.property;
        QTest::mouseClick(box, Qt::LeftButton);
        settle();
        EXPECT_EQ(c.read(), !before) << c.property;
    }
}

TEST_F(ControlsWindowTest, PickersListEveryCaseAndWriteTheChoice) {
    open();
    auto* pan = find<controls::ModePicker>("panMode");
    ASSERT_EQ(pan->popUp()->count(), 3);
    EXPECT_EQ(pan->popUp()->itemText(2), QStringLiteral("Cursor Follow (Low-Vision)"));
    pan->popUp()->setCurrentIndex(1);
    // QComboBox sends activated only when a user picks an entry, not when code sets the index, so
    // the signal is sent by hand to stand for the user's choice.
    emit pan->popUp()->activated(1);
    settle();
    EXPECT_EQ(store->panMode(), ZoomPanMode::edgePush);

    auto* engine = find<controls::ModePicker>("engineMode");
    // The number is the button's id in the group, not a position on screen.
    // QAbstractButton::click() acts as a user's click does, signals included.
    engine->segments()->button(2)->click();
    settle();
    EXPECT_EQ(store->engineMode(), ZoomEngineMode::nativeFrame);
    EXPECT_EQ(text("engineSummary"), QStringLiteral("Native resize through the window manager only (for resizable app windows)."));

    // The other direction: a filter set on the store must turn up as the picker's selection.
    store->setFilterMode(VisionFilterMode::grayscale);
    settle();
    EXPECT_EQ(find<controls::ModePicker>("filterMode")->selectedRaw(), "grayscale");

    // The scaling sits in the filter's card, under it.
    auto* scaling = find<controls::ModePicker>("scalingMode");
    ASSERT_NE(scaling, nullptr);
    EXPECT_EQ(scaling->parentWidget(), find<controls::ModePicker>("filterMode")->parentWidget());
    ASSERT_EQ(scaling->popUp()->count(), 3);
    EXPECT_EQ(scaling->popUp()->itemText(1), QStringLiteral("Pixels (Exact Blocks)"));
    scaling->popUp()->setCurrentIndex(2);
    emit scaling->popUp()->activated(2);
    settle();
    EXPECT_EQ(store->scalingMode(), StageScalingMode::edges);
    store->setScalingMode(StageScalingMode::pixels);
    settle();
    EXPECT_EQ(scaling->selectedRaw(), "pixels");
}

TEST_F(ControlsWindowTest, GrantButtonsShowOnlyForMissingPermissionsAndRefreshOnReopen) {
    // Both permissions are set before opening, since the window reads them when it is shown.
    desktop.setTrusted(true);
    desktop.setScreenCaptureAllowed(true);
    open();
    EXPECT_FALSE(find<QWidget>("screenRecordingGrant")->isVisible());
    EXPECT_FALSE(find<QWidget>("accessibilityGrant")->isVisible());
    EXPECT_TRUE(find<QLabel>("accessibilitySymbol")->property("granted").toBool());

    window_->close();
    // Withdrawn while the window is closed, so only the next showing can bring the change to
    // light. Screen capture stays allowed, which shows that the two rows are judged separately.
    desktop.setTrusted(false);
    window_->present();
    settle();
    EXPECT_FALSE(store->hasAccessibility()) << "reopening reads the permissions again";
    EXPECT_TRUE(find<QWidget>("accessibilityGrant")->isVisible());
    EXPECT_FALSE(find<QLabel>("accessibilitySymbol")->property("granted").toBool());
    EXPECT_FALSE(find<QWidget>("screenRecordingGrant")->isVisible());

    click("accessibilityGrant");
    ASSERT_FALSE(opener.opened.empty());
    // Only the last opened address counts, and only the part naming the help section, so the start
    // of the address may differ.
    EXPECT_NE(opener.opened.back().find("README.md#troubleshooting"), std::string::npos) << opener.opened.back();
}

TEST_F(ControlsWindowTest, EditionFooterAndBadgeFollowTheEditionFile) {
    struct Case {
        const char* file;  // nullptr: no edition file
        bool badge;
        const char* label;  // nullptr: no edition label
    };
    // An empty institution falls back to the general label, a filled one takes its place, and the
    // standard edition shows neither badge nor label even with an institution given. The row
    // without a file has to come first, because nothing here removes a file once it is written.
    const Case cases[] = {
        {nullptr, false, nullptr},
        {R"({"edition":"educational","institution":""})", true, "Classroom Educational Edition"},
        {R"({"edition":"classroom","institution":"Northfield School"})", true, "Northfield School"},
        {R"({"edition":"standard","institution":"Northfield School"})", false, nullptr},
    };
    open();
    for (const Case& c : cases) {
        if (c.file) writeEditionFile(c.file);
        // The edition is read again each time the window comes on screen.
        window_->close();
        window_->present();
        settle();
        EXPECT_EQ(find<QWidget>("classroomBadge")->isVisible(), c.badge) << (c.file ? c.file : "no file");
        QLabel* edition = find<QLabel>("editionLabel");
        EXPECT_EQ(edition->isVisible(), c.label != nullptr) << (c.file ? c.file : "no file");
        if (c.label) {
            EXPECT_EQ(edition->text(), QString::fromUtf8(c.label));
        }
    }
}

TEST_F(ControlsWindowTest, UpdateStatusLineAppearsOnlyOnceACheckHasStarted) {
    open();
    EXPECT_FALSE(find<QLabel>("checkStatus")->isVisible());
    click("updateCheckButton");
    queue.advance(1.0);
    settle();
    QLabel* status = find<QLabel>("checkStatus");
    EXPECT_TRUE(status->isVisible());
    // Compared with the service's own status and not a fixed text, so the outcome of the check
    // does not matter. The next line keeps two empty strings from passing as equal.
    EXPECT_EQ(status->text().toStdString(), ProductServices::shared().checkStatus());
    EXPECT_FALSE(status->text().isEmpty());
}

TEST_F(ControlsWindowTest, ReportBugOpensAMailDraftAndSaysSoUnderTheButtons) {
    open();
    // Forgets whatever was opened before the click, so that the count of one belongs to the button
    // alone.
    opener.opened.clear();
    click("reportBugButton");
    ASSERT_EQ(opener.opened.size(), 1u);
    // Searching backwards from position 0 can only match at the very start, so a result of 0 means
    // the address begins with the prefix.
    EXPECT_EQ(opener.opened[0].rfind("mailto:", 0), 0u) << opener.opened[0];
    QLabel* status = find<QLabel>("checkStatus");
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->text().toStdString(), ProductServices::reportStatusText);
}

TEST_F(ControlsWindowTest, StatusLineAndReadingButtonsReachTheirTargets) {
    int spoken = 0;
    int read = 0;
    // The first action belongs to speaking and the second to reading. Both refer to counters local
    // to this test, so they may run only while its body does, as the two clicks below do.
    open({[&] { ++spoken; }, [&] { ++read; }});
    EXPECT_EQ(text("statusLine").toStdString(), store->statusLine());
    store->setStatusLine("Zoomed: Whole Screen");
    settle();
    EXPECT_EQ(text("statusLine"), QStringLiteral("Zoomed: Whole Screen"));
    click("speakUnderCursorButton");
    click("readWindowButton");
    EXPECT_EQ(spoken, 1);
    EXPECT_EQ(read, 1);
}

// The low-vision card names the speech output in use, and follows it when
// the output changes (Speech Dispatcher gone, espeak-ng speaking).
TEST_F(ControlsWindowTest, TheSpeechOutputInUseIsNamedAndFollowed) {
    speech.setOutputName("Speech Dispatcher");
    open();
    EXPECT_EQ(text("speechOutputLabel"), QStringLiteral("Speech output: Speech Dispatcher"));
    speech.setOutputName("espeak-ng");
    // A new output name is not itself a change of the store. Changing the status line gives the
    // store something to announce, and the speech label is brought up to date along with it.
    store->setStatusLine("Zoomed: Whole Screen");
    settle();
    EXPECT_EQ(text("speechOutputLabel"), QStringLiteral("Speech output: espeak-ng"));
}

// The buttons as the application wires them: through the screen reader the
// hot keys use, so each click is heard.
TEST_F(ControlsWindowTest, TheReadingButtonsSpeakThroughTheApplicationsWiring) {
    // Made before the hooks, which reach the store through commands(); open() then keeps this
    // store instead of making another.
    makeStore();
    ControlHooks hooks;
    // The return type is written out because a deduced one would drop the reference and return a
    // copy of the commands.
    hooks.commands = [this]() -> StageCommands& { return commands(); };
    installScreenReadingHooks(hooks);
    open(controls::ControlsActions::fromHooks(hooks));
    const struct {
        const char* button;
    } buttons[] = {{"speakUnderCursorButton"}, {"readWindowButton"}};
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.button);
        // Counting from just before the click keeps the first button's speech from passing for the
        // second's.
        const std::size_t before = spoken().size();
        click(b.button);
        // Moves the queue's clock on, so that speech put off for a moment is also counted.
        queue.advance(1.0);
        settle();
        EXPECT_EQ(spoken().size(), before + 1) << "the click was not heard";
    }
}

// Every fixed text of the window, as drawn (a button's "&&" shows as "&"):
// card titles, toggle labels, the shortcut table and the button labels. A
// text that changes must change here too.
TEST_F(ControlsWindowTest, FixedTextsReadAsWritten) {
    open();
    std::vector<std::string> shown;
    for (QLabel* label : window_->findChildren<QLabel*>()) shown.push_back(label->text().toStdString());
    for (QAbstractButton* button : window_->findChildren<QAbstractButton*>()) {
        // In a button's text a single "&" marks the shortcut letter, so a literal one is written
        // twice. text() returns a copy, so the replacement leaves the button as it is.
        shown.push_back(button->text().replace(QStringLiteral("&&"), QStringLiteral("&")).toStdString());
    }
    const char* const fixed[] = {
        // titles
        "Instant Stage", "Pan & Stage Chrome", "Blind & Low-Vision Comfort (Pelko Mode)", "Follow the Keyboard",
        "Engine & Vision Filter", "Global Hotkeys (Work Over Any Plugin or App)", "Linux Permissions",
        // labels beside controls
        "Pan Mode", "Tracking Mode", "Engine", "Vision Filter", "Scaling", "Screen Recording (OpenGL Zoom & OCR)",
        "Accessibility (Knob Click-Through & Scroll Zoom)",
        // toggles
        "Show Screen-Edge Border & Top-Right Vistrel Pill", "Show Floating Toast Notifications",
        "Double-Tap Control toggles Full Screen", "High-Visibility Cursor Halo & Reading Rail",
        "Spoken Confirmations on Zoom / Filter", "Escape Key Exits Optical Stage", "Follow Keyboard Focus",
        "Follow Text Caret",
        // the shortcut table
        "Latch Zoom In / Out", "F3   or   Ctrl + ~", "Box-Zoom Device / Area", "Alt + F3", "Live Smooth Zoom",
        "Alt / Super + Scroll   or   Ctrl + = / -", "Pan While Locked", "Space + Drag   or   Arrow Keys",
        "Latch Horizontal Width", "Shift + F3   or   Ctrl + Shift + ~", "Cycle Contrast Filter", "Ctrl + Shift + I",
        "Speak Under Cursor / Window", "Ctrl + Shift + S   /   Ctrl + Alt + S", "Toggle Caret Tracking",
        "Alt + Super + C", "Cycle Stage Scaling", "Alt + Super + P",
        // buttons
        "Box-Zoom (Alt+F3)", "2.5x", "Speak Under Cursor", "Read Window Aloud", "Smart Hybrid", "Optical Stage",
        "Native Window Resize", "Update Check", "Report Bug"};
    for (const char* text : fixed) {
        // Asks only that each text occurs somewhere: the order, repeats and further texts in the
        // window do not matter.
        EXPECT_NE(std::find(shown.begin(), shown.end(), text), shown.end()) << "missing: \"" << text << "\"";
    }
}

// The low-vision title wraps beside its button; both its lines stay inside
// the card, below the card's top edge.
TEST_F(ControlsWindowTest, TheLowVisionTitleKeepsItsLinesInsideTheCard) {
    open();
    settle();
    auto* title = find<QLabel>("lowVisionTitle");
    // A width of zero would make the height question below meaningless, so the layout must have
    // been done first.
    ASSERT_GT(title->width(), 0);
    // heightForWidth() is the height the wrapped text needs at the label's present width. A
    // smaller label would cut off a line.
    EXPECT_GE(title->height(), title->heightForWidth(title->width())) << "a line is drawn outside the label";
    const QPoint top = title->mapTo(find<QWidget>("profileAndAccessibilityCard"), QPoint(0, 0));
    EXPECT_GE(top.y(), 8) << "the title touches the card's top edge";
}

TEST_F(ControlsWindowTest, ScreenshotShowsTheDarkWindowAndItsCards) {
    open();
    const QImage shot = window_->grab().toImage();
    QtTestSession::saveArtefact(shot, "controls-window");
    // This also guards the pixel positions below: they are given in window points and match the
    // image only while it has the window's own size.
    ASSERT_EQ(shot.size(), QSize(480, 700));
    // The window background in the left margin, beside the first card.
    const QColor margin = shot.pixelColor(6, 40);
    EXPECT_NEAR(margin.red(), 13, 3);
    EXPECT_NEAR(margin.green(), 18, 3);
    EXPECT_NEAR(margin.blue(), 28, 3);
    // Inside the header card, away from its text.
    QWidget* header = find<QWidget>("headerCard");
    // Six points from the right edge at half height, translated from the card's coordinates to the
    // window's, which are those of the image.
    const QPoint inside = header->mapTo(window_.get(), QPoint(header->width() - 6, header->height() / 2));
    const QColor card = shot.pixelColor(inside);
    EXPECT_NEAR(card.red(), 23, 3);
    EXPECT_NEAR(card.green(), 33, 3);
    EXPECT_NEAR(card.blue(), 51, 3);

    // The lower half: shortcuts, permissions and the footer's own shade.
    QScrollArea* scroll = window_->findChild<QScrollArea*>();
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    settle();
    const QImage lower = window_->grab().toImage();
    QtTestSession::saveArtefact(lower, "controls-window-lower");
    QWidget* footer = find<QWidget>("dorvelFooter");
    // Mapped after scrolling, as the footer's place in the window depends on the scroll position.
    // Three points below its top edge stays clear of its text.
    const QPoint footerInside = footer->mapTo(window_.get(), QPoint(footer->width() / 2, 3));
    // Stops before a point outside the image is read, which would give an invalid colour instead
    // of the footer's shade.
    ASSERT_TRUE(window_->rect().contains(footerInside));
    const QColor footerShade = lower.pixelColor(footerInside);
    EXPECT_NEAR(footerShade.red(), 18, 3);
    EXPECT_NEAR(footerShade.green(), 26, 3);
    EXPECT_NEAR(footerShade.blue(), 41, 3);
}

// The desktop's animation switch, as the window asks it each time it shows.
class DesktopMotion final : public MotionPreference {
public:
    bool prefersReducedMotion() override { return reduced; }
    // Public so that the test can turn it over between two showings of the window.
    bool reduced = false;
};

// Pop-up menus open without sliding while the desktop asks for reduced
// motion, and slide again once it no longer does and the window shows again.
TEST_F(ControlsWindowTest, AnimationsStopWhileTheDesktopAsksForReducedMotion) {
    DesktopMotion motion;
    // A copy of the platform in force, in which only the motion preference is exchanged; the other
    // services stay as the fixture set them up.
    Platform withMotion = Platform::current();
    withMotion.motion = &motion;
    PlatformScope scope(withMotion);
    // Qt counts an effect as on only while the general switch is on as well.
    const bool generalBefore = QApplication::isEffectEnabled(Qt::UI_General);
    const bool comboBefore = QApplication::isEffectEnabled(Qt::UI_AnimateCombo);
    // Everything is switched on first, so that finding an effect off after open() can only be the
    // window's doing.
    QApplication::setEffectEnabled(Qt::UI_General, true);
    QApplication::setEffectEnabled(Qt::UI_AnimateCombo, true);
    QApplication::setEffectEnabled(Qt::UI_FadeTooltip, true);

    ASSERT_TRUE(QApplication::isEffectEnabled(Qt::UI_AnimateCombo));
    motion.reduced = true;
    open();
    EXPECT_FALSE(QApplication::isEffectEnabled(Qt::UI_AnimateCombo));
    EXPECT_FALSE(QApplication::isEffectEnabled(Qt::UI_FadeTooltip));

    // The preference is asked for on showing, so the window has to go away and come back before
    // the new answer counts.
    window_->hide();
    motion.reduced = false;
    window_->present();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    EXPECT_TRUE(QApplication::isEffectEnabled(Qt::UI_AnimateCombo));
    EXPECT_TRUE(QApplication::isEffectEnabled(Qt::UI_FadeTooltip));
    QApplication::setEffectEnabled(Qt::UI_AnimateCombo, comboBefore);
    QApplication::setEffectEnabled(Qt::UI_General, generalBefore);
}

}  // namespace
}  // namespace vistrel::testing

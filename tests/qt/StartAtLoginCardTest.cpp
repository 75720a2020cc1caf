/*
 * Drives the start-at-login switch in a real controls window and checks it against the autostart
 * file in a temporary home folder. Tests change that file directly or click the switch, then
 * compare the check box, the file and the problem label. The window must be opened before any
 * widget is looked up, and a file changed behind its back is compared only after the window is
 * shown again.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include <QCheckBox>
#include <QLabel>
#include <QScrollArea>
#include <QTest>

#include "QtStoreFixture.hpp"
#include "controls/ControlsWindow.hpp"
#include "services/ProductServices.hpp"

namespace vistrel::testing {
namespace {

namespace fs = std::filesystem;
using controls::ControlsWindow;

// The switch inside a real controls window, over the real autostart entry in
// the test's home folder.
class StartAtLoginCardTest : public QtStoreFixture {
protected:
    ~StartAtLoginCardTest() override { window_.reset(); }

    void open() {
        if (!store) makeStore();
        window_ = std::make_unique<ControlsWindow>(commands(), ProductServices::shared());
        showAgain();
        // A failed ASSERT returns from open() alone, so the calling test still goes on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    // The window as it comes back after being closed: it reads everything again.
    void showAgain() {
        window_->hide();
        window_->present();
        if (auto* scroll = window_->findChild<QScrollArea*>()) scroll->ensureWidgetVisible(&toggle());
        QtTestSession::pump(30);
    }
    QCheckBox& toggle() { return find<QCheckBox>("startAtLogin"); }
    QLabel& problem() { return find<QLabel>("startAtLoginProblem"); }
    void click() {
        QCheckBox& box = toggle();
        // Aims 8 pixels in from the left edge, at the box itself, because the middle of the row
        // may be blank.
        QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(8, box.height() / 2));
        QtTestSession::pump(20);
    }
    template <class T>
    T& find(const char* name) {
        T* widget = window_ ? window_->findChild<T*>(QString::fromUtf8(name)) : nullptr;
        // Throwing fails the test with the widget's name instead of dereferencing null.
        if (!widget) throw std::runtime_error(std::string("not in the window: ") + name);
        return *widget;
    }
    void writeEntry(const std::string& text) {
        fs::create_directories(autostartEntry().parent_path());
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the window reads it.
        std::ofstream(autostartEntry()) << text;
    }

    std::unique_ptr<ControlsWindow> window_;
};

TEST_F(StartAtLoginCardTest, TheSwitchShowsTheEntryOnDisk) {
    struct Case {
        const char* name;
        std::optional<std::string> entry;
        bool checked;
    };
    const Case cases[] = {
        {"no entry", std::nullopt, false},
        {"an entry", "[Desktop Entry]\nType=Application\nExec=vistrel --background\n", true},
        {"a hidden entry", "[Desktop Entry]\nExec=vistrel --background\nHidden=true\n", false},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing a file that is absent is no error, so the first case passes through here too.
        fs::remove(autostartEntry());
        if (c.entry) writeEntry(*c.entry);
        showAgain();
        EXPECT_EQ(toggle().isChecked(), c.checked);
        EXPECT_TRUE(toggle().isEnabled());
    }
}

TEST_F(StartAtLoginCardTest, ClicksWriteAndRemoveTheEntryAndAHandDeletionShowsAsOff) {
    open();
    click();
    EXPECT_TRUE(toggle().isChecked());
    ASSERT_TRUE(fs::exists(autostartEntry()));
    std::ifstream in(autostartEntry());
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // The newlines on both sides make this match a whole line, not part of a longer command.
    EXPECT_NE(text.find("\nExec=/usr/bin/vistrel --background\n"), std::string::npos) << text;
    EXPECT_FALSE(problem().isVisible());

    fs::remove(autostartEntry());
    showAgain();
    EXPECT_FALSE(toggle().isChecked());

    // From off, the first click writes the entry anew and the second removes it.
    click();
    click();
    EXPECT_FALSE(toggle().isChecked());
    EXPECT_FALSE(fs::exists(autostartEntry()));
}

TEST_F(StartAtLoginCardTest, AFailedChangeSaysWhyAndTheSwitchStaysOff) {
    fs::create_directories(autostartEntry().parent_path().parent_path());
    // A plain file takes the name of the autostart folder, so creating that folder fails when the
    // switch is clicked.
    std::ofstream(autostartEntry().parent_path()) << "a file where the folder should be";
    open();
    click();
    EXPECT_FALSE(toggle().isChecked());
    EXPECT_TRUE(problem().isVisible());
    EXPECT_TRUE(problem().text().startsWith(QStringLiteral("Could not change it: cannot create ")))
        << problem().text().toStdString();
}

}  // namespace
}  // namespace vistrel::testing

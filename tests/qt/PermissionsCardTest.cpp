/*
 * Checks the permissions card row by row against real session buses started for the test, while
 * the display's extensions come from the fake desktop. Each parameter picks a kind of bus and two
 * extension flags, then names the look expected of both rows. The test starts the bus, puts an
 * accessibility bus object on it into the platform, and only then makes the store, refreshes
 * permissions and builds the card. It then clicks the buttons the state offers and checks what
 * reached the bus, the store or the opener.
 */
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.hpp"
#include "PlatformScope.hpp"
#include "QtStoreFixture.hpp"
#include "TemporaryDirectory.hpp"
#include "controls/PermissionsCard.hpp"
#include "model/VistrelStore.hpp"
#include "platform/qt/QtAccessibilityBus.hpp"

namespace vistrel::testing {
namespace {

// A session bus of the test's own. With the standard service folders the
// desktop's accessibility service starts on demand, as on a desktop; with
// none, nothing answers for it, as on a bare X session. Whatever the
// services save goes to a home of the bus's own, never the user's.
class PrivateSessionBus {
public:
    enum class Services { standard, none };

    explicit PrivateSessionBus(Services services) {
        // --nofork keeps the daemon as the direct child that daemon_ holds, and --print-address
        // makes it write its address to the pipe read below.
        std::vector<std::string> argv{"dbus-daemon", "--nofork", "--print-address"};
        if (services == Services::standard) {
            argv.emplace_back("--session");
        } else {
            // This configuration names no service folder, so the daemon has nothing it could start
            // on demand.
            const auto config = home_.path() / "bare-session.conf";
            // The stream is a temporary, closed at the end of this statement, so the file is
            // complete before the daemon reads it.
            std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                                     "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                     "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                                     "<auth>EXTERNAL</auth><policy context=\"default\">"
                                     "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                     "<allow own=\"*\"/></policy></busconfig>\n";
            argv.push_back("--config-file=" + config.string());
        }
        const std::string home = home_.path().string();
        // XDG_RUNTIME_DIR has to name an existing folder, so it is made before the daemon starts.
        std::filesystem::create_directories(home_.path() / "run");
        daemon_ = ChildProcess::start(argv,
                                      {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config",
                                       "XDG_CACHE_HOME=" + home + "/cache", "XDG_RUNTIME_DIR=" + home + "/run"},
                                      ChildProcess::Output::pipe);
        // A failed start, like a missing or empty address line, leaves address_ empty, which
        // isRunning() reports as false.
        if (!daemon_) return;
        if (auto address = daemon_->readLine(10.0); address && !address->empty()) address_ = *address;
    }
    // The body runs before the members go, so Qt drops its connection while daemon_ still exists.
    // An empty name_ means connect() was never called.
    ~PrivateSessionBus() {
        if (!name_.isEmpty()) QDBusConnection::disconnectFromBus(name_);
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Tells whether an address was read at construction, not whether the daemon is still alive.
    bool isRunning() const { return !address_.empty(); }
    // This process's connection to the bus.
    QDBusConnection connect(const QString& name) {
        // Qt keeps connections in a process-wide table by name. Only the latest name is remembered
        // for the destructor, so use one name per object.
        name_ = name;
        return QDBusConnection::connectToBus(QString::fromStdString(address_), name);
    }

private:
    // Declared before daemon_ and so destroyed after it: the folder outlasts the process object
    // whose HOME it is.
    TemporaryDirectory home_;
    std::optional<ChildProcess> daemon_;
    std::string address_;
    QString name_;
};

struct RowLook {
    bool granted;
    const char* button;   // "" when the button is hidden
    const char* missing;  // "" when nothing is said
};

// One parameter of the test. The name serves both as the test's suffix and as the D-Bus connection
// name, so it must be unique and made of characters gtest accepts.
struct CardState {
    const char* name;
    PrivateSessionBus::Services services;
    // Passed to desktop.setTrusted(); the next flag goes to desktop.setScreenCaptureAllowed().
    bool inputExtensions;
    bool captureExtensions;
    RowLook accessibility;
    RowLook screenRecording;
};

class PermissionsCardTest : public QtStoreFixture, public ::testing::WithParamInterface<CardState> {
protected:
    // Each row as drawn: its symbol's state, its button, its explanation.
    void expectRow(const QString& row, const RowLook& look) {
        SCOPED_TRACE(row.toStdString());
        // Child names are the row plus a suffix: "accessibility" gives accessibilitySymbol,
        // accessibilityGrant and accessibilityMissing.
        auto* symbol = card_->findChild<QLabel*>(row + QStringLiteral("Symbol"));
        auto* grant = card_->findChild<QPushButton*>(row + QStringLiteral("Grant"));
        auto* missing = card_->findChild<QLabel*>(row + QStringLiteral("Missing"));
        // A failed ASSERT leaves only this helper; the test that called it carries on.
        ASSERT_TRUE(symbol && grant && missing);
        EXPECT_EQ(symbol->property("granted").toBool(), look.granted);
        // isVisibleTo() asks about visibility relative to the card, so the answer does not depend
        // on the card itself being on screen.
        EXPECT_EQ(grant->isVisibleTo(card_.get()), *look.button != '\0');
        if (*look.button) {
            EXPECT_EQ(grant->text().toStdString(), look.button);
        }
        EXPECT_EQ(missing->isVisibleTo(card_.get()), *look.missing != '\0');
        // Compared even when the label is hidden, so a granted row must also have cleared its old
        // explanation.
        EXPECT_EQ(missing->text().toStdString(), look.missing);
    }

    // As a member of the derived class it is destroyed before the base fixture's destructor resets
    // the store.
    std::unique_ptr<controls::PermissionsCard> card_;
};

// The card in every state a Linux desktop can be in, on real session buses,
// with the extensions the display reports; and each button's effect.
TEST_P(PermissionsCardTest, ShowsEachFlagAndWhatStopsIt) {
    const CardState& state = GetParam();
    PrivateSessionBus sessionBus(state.services);
    ASSERT_TRUE(sessionBus.isRunning()) << "dbus-daemon could not be started (run scripts/setup)";
    qt::QtAccessibilityBus accessibilityBus(sessionBus.connect(QString::fromUtf8(state.name)));
    // Starts from the platform the base fixture installed, so the Qt panels and the empty home
    // stay and only the accessibility bus is replaced.
    Platform platform = Platform::current();
    platform.accessibilityBus = &accessibilityBus;
    PlatformScope scope(platform);
    // Both flags are set before refreshPermissions(), which has to see them for the rows below to
    // match.
    desktop.setTrusted(state.inputExtensions);
    desktop.setScreenCaptureAllowed(state.captureExtensions);

    makeStore();
    commands().refreshPermissions();
    card_ = std::make_unique<controls::PermissionsCard>(commands());
    card_->show();
    QtTestSession::pump(20);
    expectRow(QStringLiteral("accessibility"), state.accessibility);
    expectRow(QStringLiteral("screenRecording"), state.screenRecording);

    if (std::string(state.accessibility.button) == "Grant") {
        // Switched on as a screen reader does it, checked again, and said.
        QTest::mouseClick(card_->findChild<QPushButton*>(QStringLiteral("accessibilityGrant")), Qt::LeftButton);
        EXPECT_EQ(accessibilityBus.isEnabled(), std::optional<bool>(true));
        EXPECT_TRUE(store->hasAccessibility());
        EXPECT_EQ(store->statusLine(),
                  "Accessibility bus turned on: applications started from now on show their labels");
        // The card is refreshed by hand here, so this checks what it draws from the new state, not
        // that it notices the change itself.
        card_->refresh();
        expectRow(QStringLiteral("accessibility"), {true, "", ""});
        EXPECT_TRUE(opener.opened.empty());
    } else if (std::string(state.accessibility.button) == "Help") {
        QTest::mouseClick(card_->findChild<QPushButton*>(QStringLiteral("accessibilityGrant")), Qt::LeftButton);
        ASSERT_EQ(opener.opened.size(), 1u);
        EXPECT_NE(opener.opened[0].find("README.md#troubleshooting"), std::string::npos) << opener.opened[0];
    }
    if (std::string(state.screenRecording.button) == "Help") {
        // With NoComposite both rows offer Help, so the click above has already left one entry;
        // without clearing, the size below would be 2.
        opener.opened.clear();
        QTest::mouseClick(card_->findChild<QPushButton*>(QStringLiteral("screenRecordingGrant")), Qt::LeftButton);
        ASSERT_EQ(opener.opened.size(), 1u);
        EXPECT_NE(opener.opened[0].find("README.md#troubleshooting"), std::string::npos) << opener.opened[0];
    }
}

using Services = PrivateSessionBus::Services;
// NoXTest shares its standard services with BusOff yet expects Help instead of Grant, and
// NoComposite has no service at all yet names XTEST: a missing input extension is reported ahead
// of the state of the bus.
INSTANTIATE_TEST_SUITE_P(
    States, PermissionsCardTest,
    ::testing::Values(
        CardState{"BusOff", Services::standard, true, true,
                  {false, "Grant", "Off: the desktop's accessibility bus is off"}, {true, "", ""}},
        CardState{"NoAccessibilityService", Services::none, true, true,
                  {false, "Help", "Off: no accessibility service answers on the session bus (install at-spi2-core)"},
                  {true, "", ""}},
        CardState{"NoXTest", Services::standard, false, true, {false, "Help", "Off: the X server lacks XTEST"},
                  {true, "", ""}},
        CardState{"NoComposite", Services::none, false, false, {false, "Help", "Off: the X server lacks XTEST"},
                  {false, "Help", "Off: the X server lacks Composite"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vistrel::testing

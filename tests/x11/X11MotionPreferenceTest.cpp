// The desktop's animation switch as a real settings daemon (xsettingsd)
// publishes it, read through the backend's own platform record.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <optional>
#include <string>

#include "ChildProcess.hpp"
#include "TemporaryDirectory.hpp"
#include "X11SessionFixture.hpp"
#include "platform/MotionPreference.hpp"
#include "x11/X11Desktop.hpp"

namespace vistrel::testing {
namespace {

class MotionPreferenceTest : public X11SessionFixture<XTestSession::WindowManager::openbox> {
protected:
    void TearDown() override {
        daemon_.reset();
        X11SessionFixture::TearDown();
    }

    MotionPreference& motion() { return *desktop().platform().motion; }

    void writeSettings(const std::string& text) { std::ofstream(folder_.path() / "xsettingsd.conf") << text; }

    // Starts the daemon on the settings written last; true once it owns the
    // settings selection.
    bool startDaemon() {
        daemon_ = ChildProcess::start({"xsettingsd", "-c", (folder_.path() / "xsettingsd.conf").string()},
                                      session().environment(), ChildProcess::Output::discard);
        if (!daemon_) return false;
        // The selection has an owner once the daemon has published its block.
        return eventually([&] { return display().selectionOwner("_XSETTINGS_S0") != 0; });
    }

    TemporaryDirectory folder_;
    std::optional<ChildProcess> daemon_;
};

TEST_F(MotionPreferenceTest, TheDaemonsAnimationSwitchIsTheAnswer) {
    struct Case {
        const char* settings;
        bool reduced;
    };
    const Case cases[] = {
        {"Gtk/EnableAnimations 0\n", true},
        {"Gtk/EnableAnimations 1\n", false},
        {"Net/ThemeName \"Adwaita\"\nXft/DPI 98304\n", false},
        // A string where an integer belongs is no switch.
        {"Gtk/EnableAnimations \"0\"\n", false},
        {"Net/ThemeName \"Adwaita\"\nGtk/CursorThemeSize 24\nGtk/EnableAnimations 0\nXft/Antialias 1\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        writeSettings(c.settings);
        ASSERT_TRUE(startDaemon()) << "xsettingsd did not start (run scripts/setup)";
        EXPECT_EQ(motion().prefersReducedMotion(), c.reduced);
        daemon_.reset();
        ASSERT_TRUE(eventually([&] { return display().selectionOwner("_XSETTINGS_S0") == 0; }));
    }
}

TEST_F(MotionPreferenceTest, WithoutADaemonNothingIsAsked) { EXPECT_FALSE(motion().prefersReducedMotion()); }

TEST_F(MotionPreferenceTest, ASwitchFlippedWhileRunningCountsAtTheNextAsk) {
    writeSettings("Gtk/EnableAnimations 1\n");
    ASSERT_TRUE(startDaemon()) << "xsettingsd did not start (run scripts/setup)";
    EXPECT_FALSE(motion().prefersReducedMotion());
    writeSettings("Gtk/EnableAnimations 0\n");
    ::kill(daemon_->pid(), SIGHUP);  // the daemon reads its file again
    EXPECT_TRUE(eventually([&] { return motion().prefersReducedMotion(); }));
}

}  // namespace
}  // namespace vistrel::testing

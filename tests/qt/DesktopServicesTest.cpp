/*
 * Checks the clipboard and the address opener from the receiving side: a separate X connection
 * reads the copied text, and a script placed first on PATH records the address it is given.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "QtTestSession.hpp"
#include "TemporaryDirectory.hpp"
#include "XProbe.hpp"
#include "platform/qt/QtClipboard.hpp"
#include "platform/qt/QtUrlOpener.hpp"

namespace vistrel::testing {
namespace {

TEST(QtClipboardTest, AnotherClientReadsThePlainText) {
    XProbe x;
    ASSERT_TRUE(x.isConnected());
    qt::QtClipboard clipboard;
    const std::string report = "Vistrel 0.2.0\nStatus: Ready \u00B7 F3";
    clipboard.setPlainText(report);
    // An X11 clipboard owner delivers its text on request through its event loop, so Qt has to be
    // pumped while the probe waits.
    EXPECT_EQ(x.clipboardText([] { QtTestSession::pump(10); }), report);
    clipboard.setPlainText("second");
    EXPECT_EQ(x.clipboardText([] { QtTestSession::pump(10); }), "second") << "the new text replaces the old";
}

// The desktop's opener replaced by a script that writes down what it got.
class QtUrlOpenerTest : public ::testing::Test {
protected:
    QtUrlOpenerTest() {
        const auto script = bin_.path() / "xdg-open";
        // printf '%s' adds no newline and leaves percent signs alone, so the file holds exactly
        // the first argument.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << (bin_.path() / "opened").string() << "'\n";
        chmod(script.c_str(), 0755);
        oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (bin_.path().string() + ":" + oldPath_).c_str(), 1);
    }
    // PATH belongs to the whole process, so later tests need the old value back.
    ~QtUrlOpenerTest() override { setenv("PATH", oldPath_.c_str(), 1); }

    // The script runs as its own process, hence the wait of up to 3 seconds. The shell creates the
    // file before printf fills it, so a further 50 ms passes before reading.
    std::optional<std::string> opened() {
        const auto file = bin_.path() / "opened";
        QtTestSession::pumpUntil([&] { return std::filesystem::exists(file); }, 3000);
        QtTestSession::pump(50);
        std::ifstream in(file);
        if (!in) return std::nullopt;
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    TemporaryDirectory bin_;
    std::string oldPath_;
};

TEST_F(QtUrlOpenerTest, HandsTheEncodedAddressToTheDesktopUnchanged) {
    const std::string mail = "mailto:support@ostrand.app?subject=Vistrel%20Bug%20Report&body=Line%201%0ALine%202";
    EXPECT_TRUE(qt::QtUrlOpener().open(mail));
    EXPECT_EQ(opened(), mail);
}

TEST_F(QtUrlOpenerTest, RefusesWhatIsNoAddress) {
    EXPECT_FALSE(qt::QtUrlOpener().open("no scheme at all"));
    EXPECT_FALSE(qt::QtUrlOpener().open(""));
}

}  // namespace
}  // namespace vistrel::testing

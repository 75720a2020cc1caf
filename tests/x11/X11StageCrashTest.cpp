// A process killed with its stage up leaves nothing behind: every resource of
// the stage's input (the hidden cursor, the pointer barriers, the grabs)
// belongs to its X connections, so the server lets go of all of it.
#include <array>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include "ChildProcess.hpp"
#include "LoggingApp.hpp"
#include "RelativeMouse.hpp"
#include "TemporaryDirectory.hpp"
#include "TestDisplay.hpp"
#include "XTestSession.hpp"
#include "x11/X11HiddenCursor.hpp"
#include "x11/XConnection.hpp"

namespace vistrel::testing {
namespace {

constexpr std::uint8_t kBadAccess = 10;

// Xvfb's screen file (XWD, header fields big-endian), read afresh each time:
// the count of non-black pixels in the square around a root point. The root
// is black (-br), so what shows there is the cursor.
int litPixelsAround(const std::string& file, int cx, int cy, int half = 12) {
    std::ifstream in(file, std::ios::binary);
    std::array<unsigned char, 100> header{};
    if (!in.read(reinterpret_cast<char*>(header.data()), header.size())) return -1;
    auto field = [&](int index) {
        const unsigned char* p = header.data() + index * 4;
        return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
    };
    const std::uint32_t headerSize = field(0);
    const std::uint32_t width = field(4);
    const std::uint32_t height = field(5);
    const std::uint32_t bitsPerPixel = field(11);
    const std::uint32_t bytesPerLine = field(12);
    const std::uint32_t colours = field(19);
    if (bitsPerPixel != 32 || width == 0 || height == 0) return -1;
    const std::streamoff pixels = headerSize + colours * 12;
    int lit = 0;
    for (int y = cy - half; y < cy + half; ++y) {
        if (y < 0 || y >= static_cast<int>(height)) continue;
        for (int x = cx - half; x < cx + half; ++x) {
            if (x < 0 || x >= static_cast<int>(width)) continue;
            std::array<unsigned char, 4> px{};
            in.seekg(pixels + static_cast<std::streamoff>(y) * bytesPerLine + x * 4);
            if (!in.read(reinterpret_cast<char*>(px.data()), 4)) return -1;
            if (px[0] || px[1] || px[2]) ++lit;
        }
    }
    return lit;
}

class X11StageCrashTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        framebuffer_ = new TemporaryDirectory();
        XTestSession::Options options;
        options.framebufferDir = framebuffer_->path().string();
        session_ = new XTestSession(options);
    }
    static void TearDownTestSuite() {
        delete session_;
        delete framebuffer_;
    }

    std::string screenFile() const { return (framebuffer_->path() / "Xvfb_screen0").string(); }

    Point pointer(TestDisplay& display) {
        xcb_connection_t* c = display.get();
        auto* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, display.root()), nullptr);
        Point p{reply ? double(reply->root_x) : -1.0, reply ? double(reply->root_y) : -1.0};
        std::free(reply);
        return p;
    }

    inline static TemporaryDirectory* framebuffer_ = nullptr;
    inline static XTestSession* session_ = nullptr;
};

TEST_F(X11StageCrashTest, TheScreenFileShowsWhetherTheCursorIsHidden) {
    // The check the crash test relies on, against a cursor hidden on purpose.
    ASSERT_TRUE(session_->isRunning()) << session_->error();
    TestDisplay display(session_->display());
    display.warpPointer(1700, 950);
    auto connection = x11::XConnection::open(session_->display());
    ASSERT_TRUE(connection);
    xcb_discard_reply(connection->get(), xcb_xfixes_query_version(connection->get(), 5, 0).sequence);
    EXPECT_GT(litPixelsAround(screenFile(), 1700, 950), 10) << "the cursor should show on the black root";
    // A round trip on the connection that hid or showed the cursor: one on
    // another connection may come back before the server read its request.
    const auto carriedOut = [&connection] {
        std::free(xcb_get_input_focus_reply(connection->get(), xcb_get_input_focus(connection->get()), nullptr));
    };
    {
        x11::X11HiddenCursor hidden(*connection);
        carriedOut();
        display.sync();
        EXPECT_EQ(litPixelsAround(screenFile(), 1700, 950), 0);
    }
    carriedOut();
    display.sync();
    EXPECT_GT(litPixelsAround(screenFile(), 1700, 950), 10);
}

TEST_F(X11StageCrashTest, AKilledStageLeavesTheCursorShownThePointerFreeAndF3Free) {
    ASSERT_TRUE(session_->isRunning()) << session_->error();
    TestDisplay display(session_->display());
    RelativeMouse mouse(session_->display());
    ASSERT_TRUE(mouse.isOpen());
    LoggingApp app(*session_, LoggingApp::Toolkit::gtk, Rect{300, 200, 640, 400});
    ASSERT_NE(app.window(), 0u);
    display.warpPointer(620, 400);

    auto demo = ChildProcess::start({VISTREL_STAGE_DEMO, "--window-id", std::to_string(app.window()), "--zoom", "2",
                                     "--seconds", "60"},
                                    session_->environment(), ChildProcess::Output::pipe);
    ASSERT_TRUE(demo);
    std::string said;
    while (auto line = demo->readLine(30.0)) {
        said += *line + "\n";
        if (line->find("stage live") != std::string::npos || line->find("lacks") != std::string::npos ||
            line->find("did not come up") != std::string::npos) {
            break;
        }
    }
    if (said.find("lacks") != std::string::npos) GTEST_SKIP() << "this build has no whole stage yet: " << said;
    ASSERT_NE(said.find("stage live"), std::string::npos) << said;

    // While the stage is up, its process holds F3 and the pointer is caged.
    EXPECT_EQ(display.grabKey(XK_F3, 0), kBadAccess);
    const Point caged = pointer(display);
    mouse.moveInSteps(60, 0, 3);
    mouse.sync();
    EXPECT_LT(pointer(display).x - caged.x, 30.0) << "the cage let the mouse through";

    ::kill(demo->pid(), SIGKILL);
    ASSERT_TRUE(demo->waitForExit(5.0));
    display.sync();

    EXPECT_EQ(display.grabKey(XK_F3, 0), 0) << "F3 is still grabbed";
    const Point from = pointer(display);
    mouse.moveInSteps(60, 0, 3);
    mouse.sync();
    EXPECT_GT(pointer(display).x - from.x, 50.0) << "the pointer is still caged";
    // The cursor shows again, on the bare root away from every window.
    display.warpPointer(1700, 950);
    EXPECT_GT(litPixelsAround(screenFile(), 1700, 950), 10) << "the cursor stayed hidden";
}

}  // namespace
}  // namespace vistrel::testing

// The stage survives the desktop changing under it. With the stage up on a
// grid window, the window is destroyed, unmapped, minimised, sent to another
// desktop, moved or resized, or the window manager is killed and started
// again. A window that goes away ends the stage; a window that moves or
// changes size keeps it, and the stage shows the window where it is now.
// Either way Vistrel says what happened in one line, shows a toast when the
// stage ended, hands back the cursor, the pointer and the keyboard, keeps no
// panel on the screen, answers its socket, and latches again on another
// window. Each manager's window faults share one session and one
// application start; the manager's restart has a session of its own, so
// ctest runs the two side by side.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "GridView.hpp"
#include "GridWindow.hpp"
#include "Polling.hpp"
#include "RelativeMouse.hpp"
#include "RootShot.hpp"
#include "RunningApp.hpp"
#include "TemporaryDirectory.hpp"
#include "TestDisplay.hpp"
#include "VistrelWindowScan.hpp"
#include "XTestSession.hpp"
#include "XvfbScreenFile.hpp"

namespace vistrel::testing {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
// The stage's window, and the one latched afterwards: apart, and neither
// under the places where the pointer and the cursor are checked.
constexpr int kSourceX = 700, kSourceY = 380, kSourceWidth = 360, kSourceHeight = 240;
constexpr int kOtherX = 150, kOtherY = 120, kOtherWidth = 320, kOtherHeight = 200;
// Bare root, right of every window and above the toast: the cursor shows
// here on black once nothing hides it.
constexpr int kBareX = 1700, kBareY = 950;
// Bare root too, where the pointer starts its free move.
constexpr int kFreeMoveX = 900, kFreeMoveY = 200;
// Generous: the application runs under AddressSanitizer on a loaded machine.
constexpr double kStageTimeout = 15.0;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string geometry(int width, int height, int x, int y) {
    return std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" + std::to_string(y);
}

// The lines of Vistrel's own that the text holds.
std::vector<std::string> vistrelLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("[Vistrel] ", 0) == 0) lines.push_back(line);
    }
    return lines;
}

// A colour no grid cell has, painted on the window once it moved: the stage
// shows it only when it shows the window as it is now, not a picture of it
// from before or of the place it left.
const Rgb kPatchColour{0xff, 0x00, 0xff};
constexpr const char* kPatchCommand = "patch 100 100 ff00ff";

// How many of the sampled pixels show the patch's colour.
int patchSamples(const RootShot& shot) {
    int count = 0;
    for (int y = 1; y < shot.height(); y += 3) {
        for (int x = 1; x < shot.width(); x += 3) {
            // The drawer may round a channel by a unit or two.
            if (near(shot.at(x, y), kPatchColour, 6)) ++count;
        }
    }
    return count;
}

// One manager's session, with its screen in a file, its application and the
// test's own clients.
struct World {
    explicit World(SessionWindowManager manager) : session(options(manager, framebuffer)) {
        if (!session.isRunning()) return;
        display = std::make_unique<TestDisplay>(session.display());
        mouse = std::make_unique<RelativeMouse>(session.display());
        app = std::make_unique<RunningApp>(session);
    }
    static XTestSession::Options options(SessionWindowManager manager, const TemporaryDirectory& framebuffer) {
        XTestSession::Options o;
        o.windowManager = manager;
        o.sessionBus = XTestSession::SessionBus::private_;
        o.framebufferDir = framebuffer.path().string();
        return o;
    }
    TemporaryDirectory framebuffer;
    XTestSession session;
    std::unique_ptr<TestDisplay> display;
    std::unique_ptr<RelativeMouse> mouse;
    std::unique_ptr<RunningApp> app;
};

// The session, the checks on the stage and the checks that the desktop is
// whole again, shared by the window faults and the manager's restart.
class StageFaultsFixture {
protected:
    void startWorld(SessionWindowManager manager) {
        if (world_ && manager_ == manager) return;
        world_.reset();
        manager_ = manager;
        world_ = std::make_unique<World>(manager);
    }
    static void dropWorld() { world_.reset(); }

    // A manager that cannot start here is a failure, never a skip.
    ::testing::AssertionResult worldIsUp() const {
        if (!world_->session.isRunning()) return ::testing::AssertionFailure() << world_->session.error();
        if (!world_->display->isConnected()) return ::testing::AssertionFailure() << "no connection to the server";
        if (!world_->mouse->isOpen()) return ::testing::AssertionFailure() << "the server's relative mouse is missing";
        if (!world_->app->isRunning()) return ::testing::AssertionFailure() << world_->app->error();
        return ::testing::AssertionSuccess();
    }

    // Leaves the stage down and the test's windows gone for the next check.
    void leaveDesktopClean() {
        if (!world_ || !world_->app) return;
        if (stageActive() == true) {
            display().tap({XK_Escape});
            waitFor([&] { return stageActive() == false; }, 10.0);
        }
        std::vector<std::uint32_t> closing;
        for (auto* window : {source_.get(), other_.get()}) {
            if (window && window->window() != 0) closing.push_back(window->window());
        }
        source_.reset();
        other_.reset();
        // A window still closing would be the next check's F3 target.
        waitFor([&] { return std::none_of(closing.begin(), closing.end(), [&](auto w) { return listedNow(w); }); },
                10.0);
    }

    const XTestSession& session() { return world_->session; }
    XTestSession& mutableSession() { return world_->session; }
    TestDisplay& display() { return *world_->display; }
    RelativeMouse& mouse() { return *world_->mouse; }
    RunningApp& app() { return *world_->app; }
    std::string_view manager() const { return nameOf(manager_); }

    std::optional<bool> stageActive() {
        auto status = app().status();
        return status ? std::optional<bool>(status->stageActive) : std::nullopt;
    }

    bool listedNow(std::uint32_t window) {
        const auto clients = display().rootCardinals("_NET_CLIENT_LIST");
        return std::find(clients.begin(), clients.end(), window) != clients.end();
    }
    bool managerLists(std::uint32_t window) {
        return window != 0 && waitFor([&] { return listedNow(window); }, 10.0);
    }

    // A plain X window painting the grid at the place, once the manager lists it.
    std::unique_ptr<GridWindow> openGrid(int width, int height, int x, int y) {
        auto window =
            std::make_unique<GridWindow>(session(), std::vector<std::string>{"--geometry", geometry(width, height, x, y)});
        EXPECT_NE(window->window(), 0u) << "the grid window did not come up";
        EXPECT_TRUE(managerLists(window->window())) << "the manager never listed the grid window";
        return window;
    }

    // The manager's frame of the window, outer geometry; empty while it has none.
    std::vector<int> frameGeometry(std::uint32_t window) {
        auto frame = display().frameOf(window);
        auto outer = frame ? display().outerGeometry(*frame) : std::nullopt;
        return outer.value_or(std::vector<int>{});
    }

    RootShot screen() { return RootShot(display().get(), display().root(), 0, 0, kScreenWidth, kScreenHeight); }

    // Whether the stage shows the whole grid of the given size, fitted to the
    // screen from the frame that holds it, the right way round.
    bool stageShowsWholeGrid(int gridWidth, int gridHeight, const std::vector<int>& frame, GridView* seen = nullptr) {
        if (frame.size() != 4) return false;
        const int columns = gridWidth / kCell;
        const int rows = gridHeight / kCell;
        // The grid fills this share of the screen; a tenth is left for the
        // stage's border, pill and cursor.
        const double scale = std::min(double(kScreenWidth) / frame[2], double(kScreenHeight) / frame[3]);
        const double expected = gridWidth * gridHeight * scale * scale / (double(kScreenWidth) * kScreenHeight);
        const GridView view = GridView::of(screen(), 24);
        if (seen) *seen = view;
        return view.coverage() >= 0.9 * expected && view.minColumn == 0 && view.maxColumn == columns - 1 &&
               view.minRow == 0 && view.maxRow == rows - 1 && view.outOfOrder == 0;
    }

    // F3 over the window; true once the stage shows all of it.
    ::testing::AssertionResult latchOn(GridWindow& window, int gridWidth, int gridHeight) {
        const auto frame = frameGeometry(window.window());
        if (frame.size() != 4) return ::testing::AssertionFailure() << "the window has no frame";
        // Inside the client whatever the title bar's height: above the frame's bottom.
        display().warpPointer(frame[0] + frame[2] / 2, frame[1] + frame[3] - gridHeight / 2);
        display().tap({XK_F3});
        if (!waitFor([&] { return stageActive() == true; }, kStageTimeout)) {
            return ::testing::AssertionFailure() << "F3 did not start the stage\n" << app().log();
        }
        GridView view;
        if (!waitFor([&] { return stageShowsWholeGrid(gridWidth, gridHeight, frame, &view); }, kStageTimeout)) {
            return ::testing::AssertionFailure()
                   << "the stage shows columns " << view.minColumn << ".." << view.maxColumn << " and rows "
                   << view.minRow << ".." << view.maxRow << " over " << view.coverage() * 100
                   << " % of the screen; the target is \"" << app().status().value_or(RunningApp::Status{}).target
                   << "\"";
        }
        return ::testing::AssertionSuccess();
    }

    // The latch's own toast goes first, so the next one seen is the fault's.
    void waitUntilNoToast() {
        EXPECT_TRUE(waitFor([&] { return !VistrelWindowScan::of(display()).toast; }, 10.0))
            << "the latch's toast never went";
    }

    // What Vistrel printed from the log's given length on, once a late line
    // would have come.
    std::vector<std::string> linesSince(std::size_t logLength) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const std::string log = app().log();
        return vistrelLines(log.size() > logLength ? log.substr(logLength) : std::string());
    }

    // With the stage down: no panel of Vistrel's on the screen, no grab or
    // barrier on the pointer and keyboard, the cursor shown, the socket
    // answering, and F3 latching on another window.
    void expectDesktopHandedBack() {
        const VistrelWindowScan scan = VistrelWindowScan::of(display());
        EXPECT_FALSE(scan.anyPanel()) << "still on the screen: " << ::testing::PrintToString(scan.shown);

        // Another client can take the pointer and the keyboard.
        EXPECT_TRUE(display().grabPointer()) << "someone still grabs the pointer";
        display().ungrabPointer();
        EXPECT_TRUE(display().grabKeyboard()) << "someone still grabs the keyboard";
        display().ungrabKeyboard();

        // A hand's move goes as far as it went: no barrier holds the pointer.
        display().warpPointer(kFreeMoveX, kFreeMoveY);
        mouse().moveInSteps(60, 0, 3);
        mouse().sync();
        const auto moved = display().pointerPosition();
        ASSERT_TRUE(moved);
        EXPECT_GT(moved->first - kFreeMoveX, 50) << "the pointer is still caged";

        const XvfbScreenFile file(world_->framebuffer.path());
        display().warpPointer(kBareX, kBareY);
        int lit = 0;
        EXPECT_TRUE(waitFor([&] { return (lit = file.litPixelsAround(kBareX, kBareY)) > 10; }, 5.0))
            << "the cursor stayed hidden (" << lit << " lit pixels under it)";

        const auto status = app().status();
        ASSERT_TRUE(status) << "the control socket did not answer";
        EXPECT_FALSE(status->stageActive);

        other_ = openGrid(kOtherWidth, kOtherHeight, kOtherX, kOtherY);
        ASSERT_NE(other_->window(), 0u);
        EXPECT_TRUE(latchOn(*other_, kOtherWidth, kOtherHeight)) << "F3 on another window did not latch";
        display().tap({XK_Escape});
        EXPECT_TRUE(waitFor([&] { return stageActive() == false; }, 10.0)) << "Escape did not end the new stage";
    }

    std::unique_ptr<GridWindow> source_;
    std::unique_ptr<GridWindow> other_;
    inline static std::unique_ptr<World> world_;
    inline static SessionWindowManager manager_ = SessionWindowManager::none;
};

// ---- The window under the stage ---------------------------------------------

enum class Outcome { stageEnds, stageFollows };

struct WindowFault {
    const char* name;
    Outcome outcome;
    // Does the fault to the stage's window; false when it could not be sent.
    std::function<bool(TestDisplay&, GridWindow&)> apply;
    // The grid's size afterwards, where the stage follows.
    int width = kSourceWidth;
    int height = kSourceHeight;
};

void PrintTo(const WindowFault& fault, std::ostream* out) { *out << fault.name; }

// ICCCM's states and EWMH's source indication for a pager.
constexpr std::uint32_t kIconicState = 3;
constexpr std::uint32_t kFromPager = 2;

const std::vector<WindowFault>& windowFaults() {
    static const std::vector<WindowFault> faults{
        {"destroyed", Outcome::stageEnds,
         [](TestDisplay& display, GridWindow& window) {
             xcb_destroy_window(display.get(), window.window());
             display.sync();
             return true;
         }},
        {"unmapped", Outcome::stageEnds, [](TestDisplay&, GridWindow& window) { return window.command("unmap"); }},
        {"minimised", Outcome::stageEnds,
         [](TestDisplay& display, GridWindow& window) {
             display.askManager(window.window(), "WM_CHANGE_STATE", {kIconicState});
             return true;
         }},
        {"sent_to_another_desktop", Outcome::stageEnds,
         [](TestDisplay& display, GridWindow& window) {
             const auto desktops = display.rootCardinals("_NET_NUMBER_OF_DESKTOPS");
             if (desktops.empty() || desktops.front() < 2) return false;
             display.askManager(window.window(), "_NET_WM_DESKTOP", {1, kFromPager});
             return true;
         }},
        {"moved", Outcome::stageFollows,
         [](TestDisplay&, GridWindow& window) { return window.command("move 1300 700"); }},
        {"resized", Outcome::stageFollows,
         [](TestDisplay&, GridWindow& window) { return window.command("resize 480 320"); }, 480, 320},
    };
    return faults;
}

class StageWindowFaultsTest : public StageFaultsFixture,
                              public ::testing::TestWithParam<std::tuple<SessionWindowManager, WindowFault>> {
protected:
    static void TearDownTestSuite() { dropWorld(); }
    void SetUp() override {
        startWorld(std::get<0>(GetParam()));
        ASSERT_TRUE(worldIsUp());
    }
    void TearDown() override { leaveDesktopClean(); }
};

TEST_P(StageWindowFaultsTest, TheStageEndsOrFollowsAndTheDesktopIsHandedBack) {
    const WindowFault& fault = std::get<1>(GetParam());
    source_ = openGrid(kSourceWidth, kSourceHeight, kSourceX, kSourceY);
    ASSERT_NE(source_->window(), 0u);
    ASSERT_TRUE(latchOn(*source_, kSourceWidth, kSourceHeight));
    const auto before = frameGeometry(source_->window());
    waitUntilNoToast();

    const std::size_t logLength = app().log().size();
    const auto faultAt = Clock::now();
    ASSERT_TRUE(fault.apply(display(), *source_)) << "the fault could not be sent";

    if (fault.outcome == Outcome::stageEnds) {
        bool toastSeen = false;
        const bool panelGone = waitFor(
            [&] {
                const VistrelWindowScan scan = VistrelWindowScan::of(display());
                toastSeen = toastSeen || scan.toast;
                return !scan.stage;
            },
            kStageTimeout);
        const double panelGoneAfter = secondsSince(faultAt);
        ASSERT_TRUE(panelGone) << "the stage stayed on the screen\n" << app().log();
        ASSERT_TRUE(waitFor([&] { return stageActive() == false; }, kStageTimeout))
            << "the socket still reports the stage";
        const double reportedAfter = secondsSince(faultAt);
        std::cout << "[" << manager() << "] window " << fault.name << ": the stage left the screen after "
                  << int(panelGoneAfter * 1000) << " ms, the socket reported it ended after "
                  << int(reportedAfter * 1000) << " ms\n";
        EXPECT_TRUE(toastSeen || waitFor([&] { return VistrelWindowScan::of(display()).toast; }, 5.0))
            << "no toast said the stage ended";
    } else {
        // The manager moves or resizes the frame; the stage then shows the
        // whole window where it is now.
        std::vector<int> after;
        ASSERT_TRUE(waitFor(
            [&] {
                after = frameGeometry(source_->window());
                return after.size() == 4 && after != before;
            },
            10.0))
            << "the manager did not carry out the change";
        // The patch goes on once the stage has moved on: a window that the
        // capture lets go of and takes up again is repainted by its client
        // on an Expose, and this client repaints only its grid.
        EXPECT_TRUE(waitFor([&] { return vistrelLines(app().log().substr(logLength)).size() >= 1; }, kStageTimeout))
            << "Vistrel never said it followed the window";
        ASSERT_TRUE(source_->command(kPatchCommand));
        GridView view;
        int patch = 0;
        const bool follows = waitFor(
            [&] {
                if (!stageShowsWholeGrid(fault.width, fault.height, after, &view)) return false;
                // The 10-pixel patch, magnified at least three times.
                return (patch = patchSamples(screen())) >= 50;
            },
            kStageTimeout);
        const double followedAfter = secondsSince(faultAt);
        ASSERT_TRUE(follows) << "the stage shows columns " << view.minColumn << ".." << view.maxColumn << " and rows "
                             << view.minRow << ".." << view.maxRow << " over " << view.coverage() * 100
                             << " % of the screen and " << patch
                             << " samples of the patch painted since, not the window as it is now ("
                             << ::testing::PrintToString(after) << ")\n"
                             << app().log();
        std::cout << "[" << manager() << "] window " << fault.name << ": the stage showed the window anew after "
                  << int(followedAfter * 1000) << " ms\n";
        EXPECT_EQ(stageActive(), true) << "the stage ended";
        // The stage itself shows what changed; a toast would cover it.
        EXPECT_FALSE(VistrelWindowScan::of(display()).toast) << "a toast covers the stage";
    }

    const auto lines = linesSince(logLength);
    EXPECT_EQ(lines.size(), 1u) << "Vistrel should say once what happened: " << ::testing::PrintToString(lines);
    for (const auto& line : lines) std::cout << "[" << manager() << "] window " << fault.name << ": " << line << "\n";

    if (fault.outcome == Outcome::stageFollows) {
        display().tap({XK_Escape});
        ASSERT_TRUE(waitFor([&] { return stageActive() == false; }, 10.0)) << "Escape did not end the stage";
        waitFor([&] { return !VistrelWindowScan::of(display()).stage; }, 10.0);
    }
    expectDesktopHandedBack();
}

// ---- The window manager ----------------------------------------------------------

class StageManagerRestartTest : public StageFaultsFixture, public ::testing::TestWithParam<SessionWindowManager> {
protected:
    static void TearDownTestSuite() { dropWorld(); }
    void SetUp() override {
        startWorld(GetParam());
        ASSERT_TRUE(worldIsUp());
    }
    void TearDown() override { leaveDesktopClean(); }
};

// The manager is killed as xkill would kill it: the server closes its
// connection, destroys its frames and puts their windows back on root. A new
// manager then takes them into frames of its own. The stage may go on
// showing the window or end, but it must do either cleanly.
TEST_P(StageManagerRestartTest, TheStageEndsOrGoesOnAndTheDesktopIsHandedBack) {
    source_ = openGrid(kSourceWidth, kSourceHeight, kSourceX, kSourceY);
    ASSERT_NE(source_->window(), 0u);
    ASSERT_TRUE(latchOn(*source_, kSourceWidth, kSourceHeight));
    waitUntilNoToast();
    const auto check = display().rootCardinals("_NET_SUPPORTING_WM_CHECK");
    ASSERT_FALSE(check.empty()) << "the manager names no check window";

    const std::size_t logLength = app().log().size();
    const auto faultAt = Clock::now();
    display().killClientOf(check.front());
    bool toastSeen = false;
    std::optional<double> panelGone;
    // While no manager runs, the stage either ends or stays; a second is
    // long enough for the capture to notice its window's frame went.
    waitFor(
        [&] {
            const VistrelWindowScan scan = VistrelWindowScan::of(display());
            toastSeen = toastSeen || scan.toast;
            if (!scan.stage && !panelGone) panelGone = secondsSince(faultAt);
            return panelGone.has_value();
        },
        kStageTimeout);
    mutableSession().stopWindowManager();
    ASSERT_TRUE(mutableSession().startWindowManager(manager_)) << session().error();
    ASSERT_TRUE(managerLists(source_->window())) << "the new manager did not take the window";
    const double restartedAfter = secondsSince(faultAt);

    const bool ended = stageActive() == false;
    if (ended) {
        ASSERT_TRUE(panelGone) << "the socket says the stage ended, but its panel is on the screen";
        std::cout << "[" << manager() << "] manager killed: the stage ended, its panel left the screen after "
                  << int(*panelGone * 1000) << " ms; the manager was back after " << int(restartedAfter * 1000)
                  << " ms\n";
        EXPECT_TRUE(toastSeen || waitFor([&] { return VistrelWindowScan::of(display()).toast; }, 5.0))
            << "no toast said the stage ended";
    } else {
        const auto frame = frameGeometry(source_->window());
        GridView view;
        EXPECT_TRUE(waitFor([&] { return stageShowsWholeGrid(kSourceWidth, kSourceHeight, frame, &view); },
                            kStageTimeout))
            << "the stage went on, but shows columns " << view.minColumn << ".." << view.maxColumn << " and rows "
            << view.minRow << ".." << view.maxRow << " of the window";
        std::cout << "[" << manager() << "] manager killed: the stage went on; the manager was back after "
                  << int(restartedAfter * 1000) << " ms\n";
    }
    const auto lines = linesSince(logLength);
    if (ended) {
        EXPECT_EQ(lines.size(), 1u) << "Vistrel should say once what happened: " << ::testing::PrintToString(lines);
    }
    for (const auto& line : lines) std::cout << "[" << manager() << "] manager killed: " << line << "\n";

    if (!ended) {
        display().tap({XK_Escape});
        ASSERT_TRUE(waitFor([&] { return stageActive() == false; }, 10.0)) << "Escape did not end the stage";
        waitFor([&] { return !VistrelWindowScan::of(display()).stage; }, 10.0);
    }
    expectDesktopHandedBack();
}

// ---- Parameters -------------------------------------------------------------------

// The managers these faults run under: the reference one, and one with its
// own compositor and desktops.
const std::vector<SessionWindowManager> kManagers{SessionWindowManager::openbox, SessionWindowManager::xfwm4};

std::string nameForTest(std::string_view text) {
    std::string name(text);
    for (char& c : name) {
        if (c == '-') c = '_';
    }
    return name;
}

// "openbox_minimised": ctest picks a manager's checks by the prefix.
std::string windowFaultName(const ::testing::TestParamInfo<std::tuple<SessionWindowManager, WindowFault>>& info) {
    return nameForTest(nameOf(std::get<0>(info.param))) + "_" + std::get<1>(info.param).name;
}

std::string restartName(const ::testing::TestParamInfo<SessionWindowManager>& info) {
    return nameForTest(nameOf(info.param)) + "_restart";
}

INSTANTIATE_TEST_SUITE_P(StageFaults, StageWindowFaultsTest,
                         ::testing::Combine(::testing::ValuesIn(kManagers), ::testing::ValuesIn(windowFaults())),
                         windowFaultName);
INSTANTIATE_TEST_SUITE_P(StageFaults, StageManagerRestartTest, ::testing::ValuesIn(kManagers), restartName);

}  // namespace
}  // namespace vistrel::testing

// The real application following the keyboard on a real desktop: Xvfb with
// openbox, a session bus with the accessibility bus, and a GTK or a Qt form
// painted over the colour grid. The form's window is latched at 4x, and
// screenshots of the stage say which part of the form is in view. Each
// drawer and toolkit has its own session and one application start, and
// ctest runs them side by side.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AccessibleSession.hpp"
#include "GridForm.hpp"
#include "GridView.hpp"
#include "Percentile.hpp"
#include "Polling.hpp"
#include "RelativeMouse.hpp"
#include "RootShot.hpp"
#include "RunningApp.hpp"
#include "StageDrawer.hpp"
#include "ShownGridArea.hpp"
#include "TestDisplay.hpp"
#include "XTestSession.hpp"

namespace vistrel::testing {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
constexpr double kMagnification = 4.0;
// How long a move may take here before it counts as never shown: far above
// what a person waits for, since a loaded sanitizer build is slow. The time
// it really took is printed.
constexpr double kShownWithin = 5.0;

struct Setup {
    Drawer drawer;
    GridForm::Toolkit toolkit;
};

std::string nameOf(const Setup& setup) {
    return std::string(setup.toolkit == GridForm::Toolkit::gtk ? "gtk" : "qt") + "_" +
           backendName(setup.drawer);
}

// One drawer's and toolkit's session: the accessibility bus, the form, the
// application and the test's own clients.
struct World {
    explicit World(const Setup& setup) : session(options()) {
        if (!session.isRunning()) return;
        accessibilityBus = startAccessibilityBus(session);
        form = std::make_unique<GridForm>(session, setup.toolkit);
        display = std::make_unique<TestDisplay>(session.display());
        mouse = std::make_unique<RelativeMouse>(session.display());
        app = std::make_unique<RunningApp>(
            session, std::string{},
            std::vector<std::string>{forcedDrawerEnvironment(setup.drawer)});
    }
    static XTestSession::Options options() {
        XTestSession::Options o;
        o.sessionBus = XTestSession::SessionBus::private_;
        return o;
    }
    XTestSession session;
    std::optional<ChildProcess> accessibilityBus;
    std::unique_ptr<GridForm> form;
    std::unique_ptr<TestDisplay> display;
    std::unique_ptr<RelativeMouse> mouse;
    std::unique_ptr<RunningApp> app;
    bool latched = false;
};

class KeyboardFollowingDesktopTest : public ::testing::TestWithParam<Setup> {
protected:
    static void TearDownTestSuite() { world_.reset(); }

    void SetUp() override {
        if (!world_ || setupName_ != nameOf(GetParam())) {
            world_.reset();
            setupName_ = nameOf(GetParam());
            world_ = std::make_unique<World>(GetParam());
        }
        ASSERT_TRUE(world_->session.isRunning()) << world_->session.error();
        ASSERT_TRUE(world_->accessibilityBus.has_value()) << "at-spi-bus-launcher could not be started";
        ASSERT_TRUE(world_->form->isReady()) << world_->form->error();
        ASSERT_TRUE(world_->mouse->isOpen()) << "the server's relative mouse is missing";
        ASSERT_TRUE(world_->app->isRunning()) << world_->app->error();
        if (!world_->latched) {
            ASSERT_TRUE(switchTracking("on"));
            ASSERT_TRUE(latchAtFourTimes());
            world_->latched = true;
            // The keyboard is watched from the stage's start; the bus takes
            // a moment to route the applications' events to a new listener.
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
        }
        form().drain();
    }

    ::testing::AssertionResult switchTracking(const std::string& onOrOff) {
        for (const std::string target : {"focus", "caret"}) {
            const auto reply = app().command({"track", target, onOrOff});
            const std::string key = target == "focus" ? "\"trackFocus\": " : "\"trackCaret\": ";
            const std::string expected = key + (onOrOff == "on" ? "true" : "false");
            if (!reply || reply->find(expected) == std::string::npos) {
                return ::testing::AssertionFailure() << "track " << target << " " << onOrOff << " answered "
                                                     << reply.value_or("nothing");
            }
        }
        return ::testing::AssertionSuccess();
    }

    // F3 with the pointer over the grid near the form's bottom right, then
    // the zoom that makes a cell of the form four times its size.
    ::testing::AssertionResult latchAtFourTimes() {
        const Point origin = form().origin();
        display().warpPointer(static_cast<int>(origin.x + 780), static_cast<int>(origin.y + 500));
        display().sync();
        display().tap({XK_F3});
        if (!waitFor([&] { return app().status().value_or(RunningApp::Status{}).stageActive; }, 15.0)) {
            return ::testing::AssertionFailure() << "F3 did not start the stage\n" << app().log();
        }
        double cellWidth = 0;
        if (!waitFor([&] { return (cellWidth = GridView::of(screen(), 24).cellWidth()) > kCell; }, 15.0)) {
            return ::testing::AssertionFailure() << "the stage never showed the form magnified";
        }
        const double extraZoom = kMagnification * kCell / cellWidth;
        if (!app().command({"zoom", std::to_string(extraZoom)})) {
            return ::testing::AssertionFailure() << "the socket did not take the zoom";
        }
        const double wanted = kMagnification * kCell;
        if (!waitFor([&] { return std::abs((cellWidth = GridView::of(screen(), 24).cellWidth()) - wanted) < 8; },
                     10.0)) {
            return ::testing::AssertionFailure() << "a cell is drawn " << cellWidth << " wide, not " << wanted;
        }
        const std::string drawer = loggedDrawerName(GetParam().drawer);
        if (app().log().find("Stage drawing: " + drawer) == std::string::npos) {
            return ::testing::AssertionFailure() << "the stage is not drawn by the " << drawer << "\n" << app().log();
        }
        return ::testing::AssertionSuccess();
    }

    RootShot screen() { return RootShot(display().get(), display().root(), 0, 0, kScreenWidth, kScreenHeight); }
    ShownGridArea view() { return ShownGridArea::of(screen()); }
    // The view once a glide under way has ended: the same in two looks a
    // glide's length apart.
    ShownGridArea settledView() {
        ShownGridArea last = view();
        for (int look = 0; look < 20; ++look) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            const ShownGridArea now = view();
            if (now.sameAs(last, 0.5)) return now;
            last = now;
        }
        return last;
    }

    // A root rectangle in the form's own pixels.
    Rect inForm(const Rect& root) const {
        return Rect{root.minX() - form().origin().x, root.minY() - form().origin().y, root.width(), root.height()};
    }

    // How long after `since` the view showed the rectangle (the form's
    // pixels); nothing when it did not within kShownWithin.
    std::optional<double> secondsUntilShown(const Rect& rect, Clock::time_point since,
                                            ShownGridArea* last = nullptr) {
        const auto deadline = since + std::chrono::duration<double>(kShownWithin);
        ShownGridArea seen;
        while (Clock::now() < deadline) {
            seen = view();
            if (seen.shows(rect)) return std::chrono::duration<double>(Clock::now() - since).count();
        }
        if (last) *last = seen;
        saveScreenshot("not-shown");
        return std::nullopt;
    }

    // With VISTREL_TEST_SCREENSHOTS naming a folder, a view that never
    // showed what it should leaves a picture of the screen there.
    void saveScreenshot(const std::string& what) {
        const char* folder = std::getenv("VISTREL_TEST_SCREENSHOTS");
        if (!folder) return;
        const std::string file = std::string(folder) + "/following-" + setupName_ + "-" + what + ".png";
        if (auto import = ChildProcess::start({"import", "-window", "root", file}, world_->session.environment(),
                                              ChildProcess::Output::discard)) {
            import->waitForExit(20.0);
        }
    }

    void tapLetters(int count) {
        for (int i = 0; i < count; ++i) display().tap({static_cast<std::uint32_t>(XK_a + i % 8)});
        display().sync();
    }

    void report(const std::string& what, const std::vector<double>& seconds) {
        std::cout << "[keyboard following] " << setupName_ << " " << what << ": p50 "
                  << percentile(seconds, 0.5) * 1000 << " ms, p95 " << percentile(seconds, 0.95) * 1000
                  << " ms, most " << percentile(seconds, 1.0) * 1000 << " ms over " << seconds.size() << " (";
        for (const double s : seconds) std::cout << " " << std::lround(s * 1000);
        std::cout << " )\n";
    }

    GridForm& form() const { return *world_->form; }
    TestDisplay& display() { return *world_->display; }
    RelativeMouse& mouse() { return *world_->mouse; }
    RunningApp& app() { return *world_->app; }

    inline static std::unique_ptr<World> world_;
    inline static std::string setupName_;
};

// The checks run in this order in one session: the form opens with its
// first field focused, and the stage is latched once.

TEST_P(KeyboardFollowingDesktopTest, TabBringsEachFieldIntoView) {
    std::vector<double> latencies;
    const auto& fields = form().fields();
    for (std::size_t step = 1; step <= fields.size(); ++step) {
        // The first field is wider than the view: its start is what counts.
        Rect field = inForm(fields[step % fields.size()]);
        field.size.width = std::min(field.width(), 200.0);
        ASSERT_FALSE(view().shows(field)) << "field " << step % fields.size() << " is in view before Tab";
        display().tap({XK_Tab});
        display().sync();
        ShownGridArea last;
        const auto shown = secondsUntilShown(field, Clock::now(), &last);
        ASSERT_TRUE(shown) << "Tab to field " << step % fields.size() << " did not bring it into view; the view holds "
                           << last << "\n" << app().log();
        latencies.push_back(*shown);
    }
    report("Tab to field in view", latencies);
}

TEST_P(KeyboardFollowingDesktopTest, TypingEightyCharactersKeepsTheCaretInView) {
    std::vector<double> latencies;
    std::optional<Rect> first;
    std::optional<Rect> caret;
    for (int typed = 0; typed < 80; typed += 8) {
        tapLetters(8);
        const auto sent = Clock::now();
        caret = form().nextCaret(5.0);
        ASSERT_TRUE(caret) << "the form told no caret move after " << typed + 8 << " characters";
        if (!first) first = caret;
        ShownGridArea last;
        const auto shown = secondsUntilShown(inForm(*caret), sent, &last);
        ASSERT_TRUE(shown) << "after " << typed + 8 << " characters the caret at " << inForm(*caret).minX()
                           << " is out of the view, which holds " << last;
        latencies.push_back(*shown);
    }
    // The line ran past a whole view's width, so the view had to move with it.
    EXPECT_GT(caret->minX() - first->minX(), kScreenWidth / kMagnification - 2 * 8 * 8);
    report("typing to caret in view", latencies);
}

TEST_P(KeyboardFollowingDesktopTest, CaretJumpsAlongTheLineAreShown) {
    std::vector<double> latencies;
    for (int jump = 0; jump < 12; ++jump) {
        display().tap({jump % 2 == 0 ? static_cast<std::uint32_t>(XK_Home) : static_cast<std::uint32_t>(XK_End)});
        display().sync();
        const auto sent = Clock::now();
        const auto caret = form().nextCaret(5.0);
        ASSERT_TRUE(caret) << "the form told no caret move for jump " << jump;
        ShownGridArea last;
        const auto shown = secondsUntilShown(inForm(*caret), sent, &last);
        ASSERT_TRUE(shown) << "the caret jumped to " << inForm(*caret).minX() << " out of the view, which holds "
                           << last;
        latencies.push_back(*shown);
    }
    report("caret jump to caret in view", latencies);
}

TEST_P(KeyboardFollowingDesktopTest, ThePointerMovingKeepsTheViewWhereItIs) {
    // The caret is at the line's end, in view; Home would take it out of view.
    const ShownGridArea before = settledView();
    ASSERT_TRUE(before.known);
    // The pointer keeps moving from before Home until well after the form
    // told of the caret move, so however late the accessibility bus brings
    // it on a busy machine, Vistrel learns of it while the pointer moves.
    std::atomic<bool> keepMoving{true};
    std::thread hand([&] {
        for (int step = 0; keepMoving.load(); ++step) {
            mouse().move(step % 2 == 0 ? 4 : -4, 0);
            mouse().sync();
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    display().tap({XK_Home});
    display().sync();
    std::optional<Rect> caret = form().nextCaret(5.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    keepMoving.store(false);
    hand.join();
    ASSERT_TRUE(caret) << "Home moved no caret";
    ASSERT_FALSE(before.shows(inForm(*caret))) << "the line's start was in view already";
    // What was asked while the pointer moved is dropped: the pointer is the newer wish.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    const ShownGridArea after = view();
    EXPECT_TRUE(after.sameAs(before)) << "the caret took the view from the moving pointer: it held " << before
                                      << ", now " << after;

    // Once the pointer rests, the next caret move takes the view.
    tapLetters(1);
    const auto sent = Clock::now();
    caret = form().nextCaret(5.0);
    ASSERT_TRUE(caret);
    EXPECT_TRUE(secondsUntilShown(inForm(*caret), sent)) << "the caret was not followed once the pointer rested";
}

TEST_P(KeyboardFollowingDesktopTest, WithTrackingOffNothingMovesTheView) {
    ASSERT_TRUE(switchTracking("off"));
    const ShownGridArea before = settledView();
    ASSERT_TRUE(before.known);
    display().tap({XK_End});
    display().sync();
    const auto caret = form().nextCaret(5.0);
    ASSERT_TRUE(caret) << "End moved no caret";
    ASSERT_FALSE(before.shows(inForm(*caret))) << "the line's end was in view already";
    tapLetters(3);
    display().tap({XK_Tab});
    display().sync();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const ShownGridArea after = view();
    EXPECT_TRUE(after.sameAs(before)) << "the view moved with tracking off: it held " << before << ", now " << after;
    EXPECT_TRUE(switchTracking("on"));
}

INSTANTIATE_TEST_SUITE_P(DrawersAndToolkits, KeyboardFollowingDesktopTest,
                         ::testing::Values(Setup{Drawer::cpu, GridForm::Toolkit::gtk},
                                           Setup{Drawer::gl, GridForm::Toolkit::gtk},
                                           Setup{Drawer::cpu, GridForm::Toolkit::qt},
                                           Setup{Drawer::gl, GridForm::Toolkit::qt}),
                         [](const ::testing::TestParamInfo<Setup>& info) { return nameOf(info.param); });

}  // namespace
}  // namespace vistrel::testing

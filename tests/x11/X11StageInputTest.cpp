// The stage's input on a real X server: a live stage on the X11 backend over
// GTK 3 and Qt windows that log what they receive, driven with the server's
// relative mouse so that the pointer barriers act as they do on a real mouse.
#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include "LoggingApp.hpp"
#include "RelativeMouse.hpp"
#include "X11SessionFixture.hpp"
#include "X11StageDriver.hpp"
#include "x11/X11StageInputHook.hpp"

namespace vistrel::testing {
namespace {

using Toolkit = LoggingApp::Toolkit;

// Where the logging window sits on the 1920x1080 root: wider than tall, so a
// latch at zoom 1 leaves letter-box bars left and right.
const Rect kAppRect{200, 150, 640, 400};

struct Logged {
    double x = 0;
    double y = 0;
};

// "press 1 412 300" -> (412, 300); the last two numbers of the line.
Logged positionOf(const std::string& line) {
    std::istringstream in(line);
    std::string word;
    std::vector<double> numbers;
    while (in >> word) {
        try {
            numbers.push_back(std::stod(word));
        } catch (...) {
        }
    }
    if (numbers.size() < 2) return {};
    return {numbers[numbers.size() - 2], numbers.back()};
}

class X11StageInputTest : public X11SessionFixture<XTestSession::WindowManager::openbox> {
protected:
    void SetUp() override {
        X11SessionFixture::SetUp();
        if (HasFatalFailure()) return;
        mouse_ = std::make_unique<RelativeMouse>(session().display());
        ASSERT_TRUE(mouse_->isOpen()) << "the server's relative mouse is missing";
        hook_ = desktop().stageInput();
        ASSERT_NE(hook_, nullptr) << "the input hook could not be opened";
        display().warpPointer(960, 540);
    }

    void TearDown() override {
        driver_.reset();
        // Nothing of the stage outlives it: grabs, barriers and the hidden cursor go with remove().
        EXPECT_FALSE(hook_ && hook_->isInstalled());
    }

    std::unique_ptr<LoggingApp> openApp(Toolkit toolkit, const Rect& rect = kAppRect,
                                        const std::vector<std::string>& options = {}) {
        auto app = std::make_unique<LoggingApp>(session(), toolkit, rect, options);
        EXPECT_NE(app->window(), 0u) << LoggingApp::name(toolkit) << " window did not come up";
        return app;
    }

    bool latch(const LoggingApp& app, double zoom) {
        driver_ = std::make_unique<X11StageDriver>(desktop(), queue());
        return driver_->latch(app.window(), zoom);
    }

    // Runs the main queue (where the hook's handler runs) and reads the apps' logs.
    void pump(double seconds, std::initializer_list<LoggingApp*> apps) {
        mouse_->sync();
        const int rounds = std::max(1, static_cast<int>(seconds / 0.04));
        for (int i = 0; i < rounds; ++i) {
            queue().runFor(0.03);
            for (auto* app : apps) app->collect(0.005);
        }
    }

    // Typed on the test's own connection and flushed at once, so the key is
    // down before the mouse (another connection) does anything.
    void pressKey(std::uint32_t keysym) {
        display().keyDown(keysym);
        display().sync();
    }
    void releaseKey(std::uint32_t keysym) {
        display().keyUp(keysym);
        display().sync();
    }

    Point stage() const { return hook_->stagePosition().value_or(Point{-1, -1}); }

    Point realPointer() {
        xcb_connection_t* c = display().get();
        auto* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, display().root()), nullptr);
        Point p{reply ? static_cast<double>(reply->root_x) : -1.0, reply ? static_cast<double>(reply->root_y) : -1.0};
        std::free(reply);
        return p;
    }

    // Moves the stage pointer until the condition holds on its position.
    bool moveUntil(int dx, int dy, const std::function<bool(Point)>& reached, int maxSteps = 400) {
        for (int i = 0; i < maxSteps && !reached(stage()); ++i) {
            mouse_->move(dx, dy);
            mouse_->sync();
            queue().runFor(0.005);
        }
        queue().runFor(0.05);
        return reached(stage());
    }

    std::unique_ptr<RelativeMouse> mouse_;
    x11::X11StageInputHook* hook_ = nullptr;
    std::unique_ptr<X11StageDriver> driver_;
};

// ---- Click-through --------------------------------------------------------------

class X11StageClickThroughTest : public X11StageInputTest, public ::testing::WithParamInterface<Toolkit> {};

TEST_P(X11StageClickThroughTest, ClicksLandWhereTheStageShowsThePointer) {
    auto app = openApp(GetParam());
    ASSERT_TRUE(latch(*app, 2.0));
    // Several places across the magnified window, each reached by relative motion.
    for (const auto& step : std::vector<std::pair<int, int>>{{3, 2}, {-4, 3}, {2, -4}}) {
        for (int i = 0; i < 12; ++i) mouse_->move(step.first, step.second);
        pump(0.2, {app.get()});
        const Point s = stage();
        const Point expected = driver_->sourceOf(s);
        ASSERT_TRUE(app->area().contains(expected)) << "the mapped point left the window";
        EXPECT_EQ(desktop().drawnCursor().snapshot().position, std::optional<Point>(s));

        app->forget();
        mouse_->click(1);
        pump(0.3, {app.get()});
        auto press = app->waitFor("press 1", 2.0);
        ASSERT_TRUE(press) << LoggingApp::name(GetParam()) << " saw no click";
        const Logged at = positionOf(*press);
        EXPECT_NEAR(at.x, expected.x, 1.0) << *press;
        EXPECT_NEAR(at.y, expected.y, 1.0) << *press;
        EXPECT_EQ(app->linesStartingWith("press").size(), 1u);
    }
}

TEST_P(X11StageClickThroughTest, PlainWheelReachesTheApplication) {
    auto app = openApp(GetParam());
    ASSERT_TRUE(latch(*app, 2.0));
    const double scale = driver_->snapshot().effectiveScale;
    mouse_->move(2, 2);
    pump(0.1, {app.get()});
    mouse_->wheel(5);
    mouse_->wheel(4);
    pump(0.4, {app.get()});
    EXPECT_EQ(app->linesStartingWith("scroll down").size(), 1u);
    EXPECT_EQ(app->linesStartingWith("scroll up").size(), 1u);
    EXPECT_DOUBLE_EQ(driver_->snapshot().effectiveScale, scale) << "a plain wheel must not zoom";
}

INSTANTIATE_TEST_SUITE_P(Toolkits, X11StageClickThroughTest, ::testing::Values(Toolkit::gtk, Toolkit::qt),
                         [](const auto& info) { return std::string(LoggingApp::name(info.param)); });

TEST_F(X11StageInputTest, DragReportsAMonotonicPathScaledDownWithoutOvershoot) {
    auto app = openApp(Toolkit::gtk);
    ASSERT_TRUE(latch(*app, 2.0));
    pump(0.1, {app.get()});
    const Point start = driver_->sourceOf(stage());
    mouse_->press(1);
    pump(0.1, {app.get()});
    app->forget();
    for (int i = 0; i < 30; ++i) {
        mouse_->move(3, 1);
        if (i % 5 == 0) pump(0.02, {app.get()});
    }
    pump(0.3, {app.get()});
    const Point end = driver_->sourceOf(stage());
    mouse_->release(1);
    pump(0.3, {app.get()});

    const double scale = driver_->snapshot().effectiveScale;
    ASSERT_GT(scale, 1.5);
    auto motions = app->linesStartingWith("motion");
    ASSERT_GE(motions.size(), 5u);
    double lastX = start.x - 1;
    double lastY = start.y - 1;
    for (const auto& line : motions) {
        const Logged p = positionOf(line);
        EXPECT_GE(p.x, lastX - 0.01) << "the drag went backwards: " << line;
        EXPECT_GE(p.y, lastY - 0.01) << "the drag went backwards: " << line;
        EXPECT_LE(p.x, end.x + 1.0) << "overshoot: " << line;
        EXPECT_LE(p.y, end.y + 1.0) << "overshoot: " << line;
        lastX = p.x;
        lastY = p.y;
    }
    EXPECT_NEAR(lastX, end.x, 1.0);
    EXPECT_NEAR(lastY, end.y, 1.0);
    // The application moved by the stage's movement divided by the zoom.
    auto release = app->waitFor("release 1", 1.0);
    ASSERT_TRUE(release);
    EXPECT_NEAR(positionOf(*release).x, end.x, 1.0);
}

TEST_F(X11StageInputTest, AnApplicationThatWarpsThePointerDoesNotStickTheStage) {
    auto app = openApp(Toolkit::gtk, kAppRect, {"--warp-while-pressed"});
    ASSERT_TRUE(latch(*app, 2.0));
    pump(0.1, {app.get()});
    const double scale = driver_->snapshot().effectiveScale;
    mouse_->press(1);
    pump(0.1, {app.get()});
    const Point stageBefore = stage();
    for (int i = 0; i < 40; ++i) {
        mouse_->move(3, 0);
        pump(0.04, {app.get()});
    }
    mouse_->release(1);
    pump(0.2, {app.get()});
    const Point stageAfter = stage();
    // The drawn pointer kept following the mouse while the knob warped the real one back.
    EXPECT_GT(stageAfter.x - stageBefore.x, 40 * 3 * 0.9);

    // The knob saw steps of the stage's size in its own units (a few moves
    // may arrive merged into one), never a jump that grows with the drag
    // towards the whole way, which is what following the stage point itself
    // would show.
    const double wholeWay = 40 * 3 / scale;
    const auto deltas = app->linesStartingWith("drag-delta");
    ASSERT_GE(deltas.size(), 5u);
    double total = 0;
    for (const auto& line : deltas) {
        const Logged d = positionOf(line);
        EXPECT_LE(std::abs(d.x), 0.4 * wholeWay) << line;
        total += d.x;
    }
    EXPECT_GT(total, 0.0);

    // Afterwards the pointer goes where the stage says again.
    app->forget();
    for (int i = 0; i < 10; ++i) mouse_->move(-2, 2);
    pump(0.2, {app.get()});
    const Point expected = driver_->sourceOf(stage());
    mouse_->click(1);
    pump(0.3, {app.get()});
    auto press = app->waitFor("press 1", 2.0);
    ASSERT_TRUE(press);
    EXPECT_NEAR(positionOf(*press).x, expected.x, 1.0);
    EXPECT_NEAR(positionOf(*press).y, expected.y, 1.0);
}

TEST_F(X11StageInputTest, ALetterBoxClickReachesNothing) {
    auto app = openApp(Toolkit::gtk);
    // A second window on the real desktop right under the left letter-box bar.
    auto below = openApp(Toolkit::qt, Rect{10, 500, 60, 200});
    ASSERT_TRUE(latch(*app, 1.0));
    const Rect dst = driver_->snapshot().dstQRect;
    ASSERT_GT(dst.minX(), 60.0) << "the window must leave a letter-box bar";
    ASSERT_TRUE(moveUntil(-6, 0, [&](Point s) { return s.x < 40; })) << "stuck at " << stage().x;
    ASSERT_TRUE(moveUntil(0, 3, [&](Point s) { return s.y > 560; }));
    app->forget();
    below->forget();
    mouse_->click(1);
    mouse_->click(3);
    pump(0.4, {app.get(), below.get()});
    EXPECT_TRUE(app->linesStartingWith("press").empty());
    EXPECT_TRUE(below->linesStartingWith("press").empty()) << "the click went through to the desktop below";

    // Back over the window, clicks reach it again.
    ASSERT_TRUE(moveUntil(6, 0, [&](Point s) { return s.x > dst.minX() + 100; }));
    mouse_->click(1);
    pump(0.4, {app.get(), below.get()});
    EXPECT_EQ(app->linesStartingWith("press 1").size(), 1u);
}

// ---- The stage's own gestures ------------------------------------------------------

TEST_F(X11StageInputTest, ControlWheelZoomsAndTheApplicationSeesNoScroll) {
    auto app = openApp(Toolkit::gtk);
    ASSERT_TRUE(latch(*app, 1.5));
    mouse_->move(2, 2);
    pump(0.1, {app.get()});
    const double before = driver_->snapshot().effectiveScale;
    pressKey(XK_Control_L);
    mouse_->wheel(4);
    mouse_->wheel(4);
    releaseKey(XK_Control_L);
    pump(0.4, {app.get()});
    EXPECT_NEAR(driver_->snapshot().effectiveScale, before * std::exp(2 * 0.168), before * 0.01);
    EXPECT_TRUE(app->linesStartingWith("scroll").empty());
}

struct PanGesture {
    const char* name;
    std::optional<std::uint32_t> modifierKeysym;
    int button;
};

class X11StagePanGestureTest : public X11StageInputTest, public ::testing::WithParamInterface<PanGesture> {};

TEST_P(X11StagePanGestureTest, DraggingPansAndTheApplicationSeesNoButton) {
    const PanGesture g = GetParam();
    auto app = openApp(Toolkit::gtk);
    ASSERT_TRUE(latch(*app, 2.0));
    pump(0.1, {app.get()});
    const Rect before = driver_->snapshot().visibleSrcQRect;
    app->forget();
    if (g.modifierKeysym) pressKey(*g.modifierKeysym);
    mouse_->press(g.button);
    for (int i = 0; i < 15; ++i) mouse_->move(-3, 0);
    mouse_->release(g.button);
    if (g.modifierKeysym) releaseKey(*g.modifierKeysym);
    pump(0.4, {app.get()});
    // The content follows the hand: dragging left shows what lies to the right.
    EXPECT_GT(driver_->snapshot().visibleSrcQRect.minX(), before.minX() + 5);
    EXPECT_TRUE(app->linesStartingWith("press").empty());
    EXPECT_TRUE(app->linesStartingWith("release").empty());
}

INSTANTIATE_TEST_SUITE_P(Gestures, X11StagePanGestureTest,
                         ::testing::Values(PanGesture{"AltLeft", XK_Alt_L, 1}, PanGesture{"Middle", std::nullopt, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(X11StageInputTest, ASpaceTapReachesTheApplicationOnceOnReleaseAndASpaceDragNotAtAll) {
    auto app = openApp(Toolkit::gtk);
    ASSERT_TRUE(latch(*app, 2.0));
    pump(0.2, {app.get()});
    app->forget();
    pressKey(XK_space);
    pump(0.2, {app.get()});
    EXPECT_TRUE(app->linesStartingWith("key-press space").empty()) << "Space must wait for its release";
    releaseKey(XK_space);
    pump(0.4, {app.get()});
    EXPECT_EQ(app->linesStartingWith("key-press space").size(), 1u);
    EXPECT_EQ(app->linesStartingWith("key-release space").size(), 1u);

    app->forget();
    const Rect before = driver_->snapshot().visibleSrcQRect;
    pressKey(XK_space);
    pump(0.1, {app.get()});
    mouse_->press(1);
    for (int i = 0; i < 15; ++i) mouse_->move(-3, 0);
    mouse_->release(1);
    pump(0.1, {app.get()});
    releaseKey(XK_space);
    pump(0.4, {app.get()});
    EXPECT_GT(driver_->snapshot().visibleSrcQRect.minX(), before.minX() + 5) << "Space+drag pans";
    EXPECT_TRUE(app->linesStartingWith("key-").empty());
    EXPECT_TRUE(app->linesStartingWith("press").empty());
}

TEST_F(X11StageInputTest, ArrowsPanWhenThereIsRoomAndPassWhenThereIsNone) {
    auto app = openApp(Toolkit::gtk);
    ASSERT_TRUE(latch(*app, 2.0));
    pump(0.2, {app.get()});
    const auto before = driver_->snapshot();
    app->forget();
    display().tap({XK_Right});
    pump(0.3, {app.get()});
    const auto after = driver_->snapshot();
    EXPECT_NEAR(after.visibleSrcQRect.minX() - before.visibleSrcQRect.minX(), 48.0 / before.effectiveScale, 0.01);
    EXPECT_TRUE(app->linesStartingWith("key-press Right").empty());

    // At zoom 1 the whole window is visible: nothing to pan, the key goes on.
    driver_->controller().applyZoomAtPoint(std::nullopt, 1.0, std::nullopt);
    pump(0.1, {app.get()});
    app->forget();
    display().tap({XK_Right});
    pump(0.3, {app.get()});
    EXPECT_EQ(app->linesStartingWith("key-press Right").size(), 1u);
}

TEST_F(X11StageInputTest, EscapeExitsAndAfterwardsTheApplicationReceivesEverything) {
    auto app = openApp(Toolkit::gtk);
    ASSERT_TRUE(latch(*app, 2.0));
    pump(0.2, {app.get()});
    const Point s = stage();
    app->forget();
    display().tap({XK_Escape});
    pump(0.4, {app.get()});
    EXPECT_EQ(driver_->escapeRequests(), 1);
    EXPECT_FALSE(driver_->controller().isActive());
    EXPECT_FALSE(hook_->isInstalled());
    EXPECT_TRUE(app->linesStartingWith("key-press Escape").empty());
    EXPECT_FALSE(desktop().drawnCursor().snapshot().position.has_value());

    // The system cursor comes back where the drawn one was.
    EXPECT_NEAR(realPointer().x, s.x, 1.0);
    EXPECT_NEAR(realPointer().y, s.y, 1.0);

    // Every grab is gone: keys, modifier wheel and the middle button reach the window.
    display().warpPointer(static_cast<int>(app->area().center().x), static_cast<int>(app->area().center().y));
    app->forget();
    display().tap({XK_Escape});
    display().tap({XK_Right});
    display().tap({XK_space});
    pressKey(XK_Control_L);
    mouse_->wheel(4);
    releaseKey(XK_Control_L);
    mouse_->click(2);
    pump(0.5, {app.get()});
    EXPECT_EQ(app->linesStartingWith("key-press Escape").size(), 1u);
    EXPECT_EQ(app->linesStartingWith("key-press Right").size(), 1u);
    EXPECT_EQ(app->linesStartingWith("key-press space").size(), 1u);
    EXPECT_EQ(app->linesStartingWith("scroll up").size(), 1u);
    EXPECT_EQ(app->linesStartingWith("press 2").size(), 1u);

    // And the mouse moves the pointer at full speed again, with no cage.
    const Point from = realPointer();
    for (int i = 0; i < 10; ++i) mouse_->move(3, 0);
    mouse_->sync();
    EXPECT_GT(realPointer().x - from.x, 25.0);
}

}  // namespace
}  // namespace vistrel::testing

// The stage's input on a real X server: a live stage on the X11 backend over
// GTK 3 and Qt windows that log what they receive, driven with the server's
// relative mouse so that the pointer barriers act as they do on a real mouse.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include "LoggingApp.hpp"
#include "RelativeMouse.hpp"
#include "StagePanelMapWatch.hpp"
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

    // Runs the main queue (where the hook's handler runs) and reads the apps'
    // logs, for a while: the pace of a hand that moves and stops.
    void pump(double seconds, std::initializer_list<LoggingApp*> apps) {
        mouse_->sync();
        const int rounds = std::max(1, static_cast<int>(seconds / 0.04));
        for (int i = 0; i < rounds; ++i) {
            queue().runFor(0.03);
            for (auto* app : apps) app->collect(0.005);
        }
    }

    // The same until the condition holds; false at the deadline.
    bool pumpUntil(const std::function<bool()>& done, std::initializer_list<LoggingApp*> apps, double seconds = 5.0) {
        mouse_->sync();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            queue().runFor(0.01);
            for (auto* app : apps) app->collect(0.002);
        }
        return true;
    }

    // Until the app has logged `count` lines starting with the prefix.
    bool pumpUntilLogged(LoggingApp& app, const std::string& prefix, std::size_t count = 1,
                         std::initializer_list<LoggingApp*> others = {}) {
        std::vector<LoggingApp*> apps{&app};
        apps.insert(apps.end(), others.begin(), others.end());
        mouse_->sync();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(5.0);
        while (app.linesStartingWith(prefix).size() < count) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            queue().runFor(0.01);
            for (auto* a : apps) a->collect(0.002);
        }
        return true;
    }

    // Until the stage has caught up with the mouse: its pointer has stopped
    // moving (every move is already at the server when this starts).
    bool settle(std::initializer_list<LoggingApp*> apps) {
        Point last = stage();
        int still = 0;
        return pumpUntil(
            [&] {
                const Point now = stage();
                still = now == last ? still + 1 : 0;
                last = now;
                return still >= 5;
            },
            apps);
    }

    // What the stage lets through arrives in the order the server made it, so
    // once a later event that passes has been logged, anything the stage should
    // have kept back would have been logged before it. A plain wheel step
    // down, a right click and an unclaimed key are such markers.
    bool markerAfterWheel(LoggingApp& app) {
        mouse_->wheel(5);
        return pumpUntilLogged(app, "scroll down");
    }
    bool markerAfterButtons(LoggingApp& app) {
        mouse_->click(3);
        return pumpUntilLogged(app, "release 3");
    }
    bool markerAfterKeys(LoggingApp& app) {
        display().tap({XK_m});
        return pumpUntilLogged(app, "key-release m");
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
    std::size_t clicks = 0;
    for (const auto& step : std::vector<std::pair<int, int>>{{3, 2}, {-4, 3}, {2, -4}}) {
        for (int i = 0; i < 12; ++i) mouse_->move(step.first, step.second);
        // The real pointer follows the stage's once the moves are handled; a
        // person's click comes after the hand has stopped.
        ASSERT_TRUE(settle({app.get()}));
        mouse_->click(1);
        ++clicks;
        // The click comes after the moves in the server's order, so once the
        // app has it, the stage position is where the moves left it.
        ASSERT_TRUE(pumpUntilLogged(*app, "release 1", clicks)) << LoggingApp::name(GetParam()) << " saw no click";
        const Point s = stage();
        const Point expected = driver_->sourceOf(s);
        ASSERT_TRUE(app->area().contains(expected)) << "the mapped point left the window";
        EXPECT_EQ(desktop().drawnCursor().snapshot().position, std::optional<Point>(s));
        const auto presses = app->linesStartingWith("press");
        ASSERT_EQ(presses.size(), clicks);
        const Logged at = positionOf(presses.back());
        EXPECT_NEAR(at.x, expected.x, 1.0) << presses.back();
        EXPECT_NEAR(at.y, expected.y, 1.0) << presses.back();
    }
}

TEST_P(X11StageClickThroughTest, PlainWheelReachesTheApplication) {
    auto app = openApp(GetParam());
    ASSERT_TRUE(latch(*app, 2.0));
    const double scale = driver_->snapshot().effectiveScale;
    mouse_->move(2, 2);
    mouse_->wheel(5);
    mouse_->wheel(4);
    ASSERT_TRUE(pumpUntilLogged(*app, "scroll up"));
    EXPECT_EQ(app->linesStartingWith("scroll down").size(), 1u);
    EXPECT_EQ(app->linesStartingWith("scroll up").size(), 1u);
    EXPECT_DOUBLE_EQ(driver_->snapshot().effectiveScale, scale) << "a plain wheel must not zoom";
}

INSTANTIATE_TEST_SUITE_P(Toolkits, X11StageClickThroughTest, ::testing::Values(Toolkit::gtk, Toolkit::qt),
                         [](const auto& info) { return std::string(LoggingApp::name(info.param)); });

TEST_F(X11StageInputTest, DragReportsAMonotonicPathScaledDownWithoutOvershoot) {
    auto app = openApp(Toolkit::gtk);
    ASSERT_TRUE(latch(*app, 2.0));
    const Point start = driver_->sourceOf(stage());
    mouse_->press(1);
    ASSERT_TRUE(pumpUntilLogged(*app, "press 1"));
    app->forget();
    for (int i = 0; i < 30; ++i) {
        mouse_->move(3, 1);
        if (i % 5 == 0) pump(0.02, {app.get()});
    }
    ASSERT_TRUE(settle({app.get()}));
    mouse_->release(1);
    ASSERT_TRUE(pumpUntilLogged(*app, "release 1"));
    const Point end = driver_->sourceOf(stage());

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
    EXPECT_NEAR(positionOf(app->linesStartingWith("release 1").front()).x, end.x, 1.0);
}

TEST_F(X11StageInputTest, AnApplicationThatWarpsThePointerDoesNotStickTheStage) {
    auto app = openApp(Toolkit::gtk, kAppRect, {"--warp-while-pressed"});
    ASSERT_TRUE(latch(*app, 2.0));
    const double scale = driver_->snapshot().effectiveScale;
    mouse_->press(1);
    ASSERT_TRUE(pumpUntilLogged(*app, "press 1"));
    const Point stageBefore = stage();
    // A knob is turned at a hand's pace: the app warps back after every step.
    for (int i = 0; i < 40; ++i) {
        mouse_->move(3, 0);
        pump(0.04, {app.get()});
    }
    mouse_->release(1);
    ASSERT_TRUE(pumpUntilLogged(*app, "release 1"));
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
    ASSERT_TRUE(settle({app.get()}));
    mouse_->click(1);
    ASSERT_TRUE(pumpUntilLogged(*app, "press 1"));
    const Point expected = driver_->sourceOf(stage());
    const Logged at = positionOf(app->linesStartingWith("press 1").front());
    EXPECT_NEAR(at.x, expected.x, 1.0);
    EXPECT_NEAR(at.y, expected.y, 1.0);
}

TEST_F(X11StageInputTest, ALetterBoxClickReachesNothing) {
    auto app = openApp(Toolkit::gtk);
    // A second window on the real desktop right under the left letter-box bar.
    auto below = openApp(Toolkit::qt, Rect{10, 500, 60, 200});
    ASSERT_TRUE(latch(*app, 1.0));
    const Rect dst = driver_->snapshot().destinationRect;
    ASSERT_GT(dst.minX(), 60.0) << "the window must leave a letter-box bar";
    ASSERT_TRUE(moveUntil(-6, 0, [&](Point s) { return s.x < 40; })) << "stuck at " << stage().x;
    ASSERT_TRUE(moveUntil(0, 3, [&](Point s) { return s.y > 560; }));
    app->forget();
    below->forget();
    mouse_->click(1);
    mouse_->click(3);

    // Back over the window, a click reaches it again; it comes after the two
    // above, so by then they would have been logged wherever they went.
    ASSERT_TRUE(moveUntil(6, 0, [&](Point s) { return s.x > dst.minX() + 100; }));
    mouse_->click(1);
    ASSERT_TRUE(pumpUntilLogged(*app, "release 1", 1, {below.get()}));
    below->collect(0.05);
    EXPECT_EQ(app->linesStartingWith("press").size(), 1u) << "a letter-box click reached the window";
    EXPECT_EQ(app->linesStartingWith("press 1").size(), 1u);
    EXPECT_TRUE(below->linesStartingWith("press").empty()) << "the click went through to the desktop below";
}

// F3 over the bare desktop makes a stage about no window. The pointer then
// crosses onto a window's picture with nothing yet chosen to receive it; the
// first click there must still reach the window, not be kept by the stage.
TEST_F(X11StageInputTest, TheFirstClickOnAWindowInAWholeDisplayStageReachesIt) {
    auto app = openApp(Toolkit::gtk);
    display().warpPointer(1500, 900);
    driver_ = std::make_unique<X11StageDriver>(desktop(), queue());
    ASSERT_TRUE(driver_->latchWholeDisplay());
    ASSERT_EQ(driver_->snapshot().targetPID, 0) << "the stage started over the bare desktop";
    const Rect& area = app->area();
    const Rect inside{area.minX() + 40, area.minY() + 40, area.width() - 80, area.height() - 80};
    ASSERT_TRUE(moveUntil(-6, -4, [&](Point s) { return inside.contains(driver_->sourceOf(s)); }))
        << "the stage pointer never reached the window's picture";
    ASSERT_TRUE(settle({app.get()}));
    mouse_->click(1);
    ASSERT_TRUE(pumpUntilLogged(*app, "release 1")) << "the first click was kept by the stage";
    const Point expected = driver_->sourceOf(stage());
    const Logged at = positionOf(app->linesStartingWith("press 1").front());
    EXPECT_NEAR(at.x, expected.x, 1.0);
    EXPECT_NEAR(at.y, expected.y, 1.0);
}

// ---- The stage's own gestures ------------------------------------------------------

TEST_F(X11StageInputTest, ControlWheelZoomsAndTheApplicationSeesNoScroll) {
    auto app = openApp(Toolkit::gtk);
    ASSERT_TRUE(latch(*app, 1.5));
    mouse_->move(2, 2);
    const double before = driver_->snapshot().effectiveScale;
    const double expected = before * std::exp(2 * 0.168);
    pressKey(XK_Control_L);
    mouse_->wheel(4);
    mouse_->wheel(4);
    // The wheel steps must reach the server while Control is still down.
    mouse_->sync();
    releaseKey(XK_Control_L);
    EXPECT_TRUE(pumpUntil([&] { return std::abs(driver_->snapshot().effectiveScale - expected) < before * 0.01; },
                          {app.get()}))
        << "scale " << driver_->snapshot().effectiveScale << ", expected " << expected;
    ASSERT_TRUE(markerAfterWheel(*app));
    EXPECT_TRUE(app->linesStartingWith("scroll up").empty());
}

// A modifier's state comes from the keyboard itself, not only from the key
// events seen while a stage is up: a key already held when the stage starts,
// or released while none was up, counts as it really is.
struct HeldKeyCase {
    const char* name;
    bool controlHeldAtStart;  // else: held during an earlier stage, released between
    bool zooms;
};

class X11StageHeldKeyTest : public X11StageInputTest, public ::testing::WithParamInterface<HeldKeyCase> {};

TEST_P(X11StageHeldKeyTest, TheFirstWheelStepSeesTheModifiersAsTheyAre) {
    const HeldKeyCase c = GetParam();
    auto app = openApp(Toolkit::gtk);
    if (c.controlHeldAtStart) {
        pressKey(XK_Control_L);
    } else {
        ASSERT_TRUE(latch(*app, 1.5));
        const double first = driver_->snapshot().effectiveScale;
        pressKey(XK_Control_L);
        // A zoom out shows that this stage saw Control go down.
        mouse_->wheel(5);
        ASSERT_TRUE(pumpUntil([&] { return driver_->snapshot().effectiveScale < first; }, {app.get()}));
        driver_.reset();
        releaseKey(XK_Control_L);
    }
    ASSERT_TRUE(latch(*app, 1.5));
    const double before = driver_->snapshot().effectiveScale;
    mouse_->move(2, 2);
    mouse_->wheel(4);
    mouse_->sync();
    if (c.controlHeldAtStart) releaseKey(XK_Control_L);
    ASSERT_TRUE(markerAfterWheel(*app));
    if (c.zooms) {
        EXPECT_TRUE(pumpUntil([&] { return driver_->snapshot().effectiveScale > before * 1.1; }, {app.get()}));
        EXPECT_TRUE(app->linesStartingWith("scroll up").empty());
    } else {
        EXPECT_EQ(app->linesStartingWith("scroll up").size(), 1u) << "a plain wheel step goes to the window";
        EXPECT_DOUBLE_EQ(driver_->snapshot().effectiveScale, before);
    }
}

INSTANTIATE_TEST_SUITE_P(Starts, X11StageHeldKeyTest,
                         ::testing::Values(HeldKeyCase{"ControlHeldFromBeforeTheStage", true, true},
                                           HeldKeyCase{"ControlReleasedBetweenTwoStages", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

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
    const Rect before = driver_->snapshot().visibleSourceRect;
    app->forget();
    if (g.modifierKeysym) pressKey(*g.modifierKeysym);
    mouse_->press(g.button);
    for (int i = 0; i < 15; ++i) mouse_->move(-3, 0);
    mouse_->release(g.button);
    mouse_->sync();
    if (g.modifierKeysym) releaseKey(*g.modifierKeysym);
    // The content follows the hand: dragging left shows what lies to the right.
    EXPECT_TRUE(pumpUntil([&] { return driver_->snapshot().visibleSourceRect.minX() > before.minX() + 5; }, {app.get()}));
    ASSERT_TRUE(markerAfterButtons(*app));
    EXPECT_TRUE(app->linesStartingWith("press " + std::to_string(g.button)).empty());
    EXPECT_TRUE(app->linesStartingWith("release " + std::to_string(g.button)).empty());
}

INSTANTIATE_TEST_SUITE_P(Gestures, X11StagePanGestureTest,
                         ::testing::Values(PanGesture{"AltLeft", XK_Alt_L, 1}, PanGesture{"Middle", std::nullopt, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// The stage's gestures are its own from the moment its first frame shows: a
// person who starts zooming or panning the instant the picture appears never
// reaches the application underneath instead.
struct FirstFrameGesture {
    const char* name;
    bool wheel;  // Control+wheel; else an Alt+drag
};

class X11StageFirstFrameTest : public X11StageInputTest, public ::testing::WithParamInterface<FirstFrameGesture> {};

TEST_P(X11StageFirstFrameTest, AGestureSentAsTheFirstFrameShowsIsTheStages) {
    const FirstFrameGesture g = GetParam();
    auto app = openApp(Toolkit::gtk);
    // What the stage shows without the gesture.
    ASSERT_TRUE(latch(*app, 1.5));
    const auto plain = driver_->snapshot();
    driver_.reset();
    ASSERT_TRUE(pumpUntil([&] { return !hook_->isInstalled(); }, {app.get()}));

    // The gesture goes out on another thread the moment the stage's panel maps.
    StagePanelMapWatch watch(session().display());
    ASSERT_TRUE(watch.isReady());
    // Made here, used only by the gesture's thread.
    TestDisplay keys(session().display());
    RelativeMouse mouse(session().display());
    ASSERT_TRUE(mouse.isOpen());
    std::atomic<bool> gestureDone{false};
    std::thread gesture([&] {
        struct Done {
            std::atomic<bool>& flag;
            ~Done() { flag.store(true); }
        } done{gestureDone};
        if (!watch.waitForMap(10.0)) return;
        const std::uint32_t modifier = g.wheel ? XK_Control_L : XK_Alt_L;
        keys.keyDown(modifier);
        keys.sync();
        if (g.wheel) {
            mouse.wheel(4);
        } else {
            mouse.press(1);
            for (int i = 0; i < 15; ++i) mouse.move(-3, 0);
            mouse.release(1);
        }
        mouse.sync();
        keys.keyUp(modifier);
        keys.sync();
    });
    app->forget();
    const bool latched = latch(*app, 1.5);
    // The first frame is drawn from the main queue: keep it running meanwhile.
    pumpUntil([&] { return gestureDone.load(); }, {app.get()}, 12.0);
    gesture.join();
    ASSERT_TRUE(latched);
    ASSERT_TRUE(watch.sawMap()) << "the stage's panel never mapped";

    if (g.wheel) {
        const double expected = plain.effectiveScale * std::exp(0.168);
        EXPECT_TRUE(pumpUntil([&] { return std::abs(driver_->snapshot().effectiveScale - expected) < expected * 0.01; },
                              {app.get()}))
            << "scale " << driver_->snapshot().effectiveScale << ", expected " << expected;
        ASSERT_TRUE(markerAfterWheel(*app));
        EXPECT_TRUE(app->linesStartingWith("scroll up").empty());
    } else {
        EXPECT_TRUE(pumpUntil(
            [&] { return driver_->snapshot().visibleSourceRect.minX() > plain.visibleSourceRect.minX() + 5; },
            {app.get()}));
        ASSERT_TRUE(markerAfterButtons(*app));
        EXPECT_TRUE(app->linesStartingWith("press 1").empty());
        EXPECT_TRUE(app->linesStartingWith("release 1").empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Gestures, X11StageFirstFrameTest,
                         ::testing::Values(FirstFrameGesture{"ControlWheel", true},
                                           FirstFrameGesture{"AltDrag", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(X11StageInputTest, ASpaceTapReachesTheApplicationOnceOnReleaseAndASpaceDragNotAtAll) {
    auto app = openApp(Toolkit::gtk);
    ASSERT_TRUE(latch(*app, 2.0));
    app->forget();
    pressKey(XK_space);
    // Held, Space is the stage's until it is known whether a drag follows;
    // once the stage holds it, it has been kept from the window.
    ASSERT_TRUE(pumpUntil([&] { return driver_->snapshot().spaceHeld; }, {app.get()}));
    EXPECT_TRUE(app->linesStartingWith("key-press space").empty()) << "Space must wait for its release";
    releaseKey(XK_space);
    ASSERT_TRUE(pumpUntilLogged(*app, "key-release space"));
    EXPECT_EQ(app->linesStartingWith("key-press space").size(), 1u);
    EXPECT_EQ(app->linesStartingWith("key-release space").size(), 1u);

    app->forget();
    const Rect before = driver_->snapshot().visibleSourceRect;
    pressKey(XK_space);
    // The drag must come after the stage has taken the held Space.
    ASSERT_TRUE(pumpUntil([&] { return driver_->snapshot().spaceHeld; }, {app.get()}));
    mouse_->press(1);
    for (int i = 0; i < 15; ++i) mouse_->move(-3, 0);
    mouse_->release(1);
    mouse_->sync();
    releaseKey(XK_space);
    EXPECT_TRUE(pumpUntil([&] { return driver_->snapshot().visibleSourceRect.minX() > before.minX() + 5; }, {app.get()}))
        << "Space+drag pans";
    ASSERT_TRUE(markerAfterKeys(*app));
    ASSERT_TRUE(markerAfterButtons(*app));
    EXPECT_TRUE(app->linesStartingWith("key-press space").empty());
    EXPECT_TRUE(app->linesStartingWith("key-release space").empty());
    EXPECT_TRUE(app->linesStartingWith("press 1").empty());
}

TEST_F(X11StageInputTest, ArrowsPanWhenThereIsRoomAndPassWhenThereIsNone) {
    auto app = openApp(Toolkit::gtk);
    ASSERT_TRUE(latch(*app, 2.0));
    const auto before = driver_->snapshot();
    app->forget();
    display().tap({XK_Right});
    const double expectedShift = 48.0 / before.effectiveScale;
    EXPECT_TRUE(pumpUntil([&] { return driver_->snapshot().visibleSourceRect.minX() > before.visibleSourceRect.minX(); },
                          {app.get()}));
    EXPECT_NEAR(driver_->snapshot().visibleSourceRect.minX() - before.visibleSourceRect.minX(), expectedShift, 0.01);
    ASSERT_TRUE(markerAfterKeys(*app));
    EXPECT_TRUE(app->linesStartingWith("key-press Right").empty());

    // At zoom 1 the whole window is visible: nothing to pan, the key goes on.
    driver_->controller().applyZoomAtPoint(std::nullopt, 1.0, std::nullopt);
    ASSERT_TRUE(pumpUntil([&] { return driver_->snapshot().effectiveScale < before.effectiveScale; }, {app.get()}));
    app->forget();
    display().tap({XK_Right});
    ASSERT_TRUE(pumpUntilLogged(*app, "key-release Right"));
    EXPECT_EQ(app->linesStartingWith("key-press Right").size(), 1u);
}

TEST_F(X11StageInputTest, EscapeExitsAndAfterwardsTheApplicationReceivesEverything) {
    auto app = openApp(Toolkit::gtk);
    ASSERT_TRUE(latch(*app, 2.0));
    const Point s = stage();
    app->forget();
    display().tap({XK_Escape});
    ASSERT_TRUE(pumpUntil([&] { return !hook_->isInstalled(); }, {app.get()}));
    EXPECT_EQ(driver_->escapeRequests(), 1);
    EXPECT_FALSE(driver_->controller().isActive());
    EXPECT_FALSE(desktop().drawnCursor().snapshot().position.has_value());
    ASSERT_TRUE(markerAfterKeys(*app));
    EXPECT_TRUE(app->linesStartingWith("key-press Escape").empty());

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
    mouse_->sync();
    releaseKey(XK_Control_L);
    mouse_->click(2);
    ASSERT_TRUE(pumpUntilLogged(*app, "release 2"));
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

// ---- Leaving the stage with a button held ------------------------------------

// Every way a stage ends comes down to one of these two: Escape on the stage
// itself, or its owner stopping it (F3 again, the pill, a fault, the window
// closing).
enum class Leaving { escape, ownerStops };

class X11StageLeavingMidDragTest : public X11StageInputTest, public ::testing::WithParamInterface<Leaving> {};

TEST_P(X11StageLeavingMidDragTest, ThePressEndsWhereTheApplicationSawItAndThenThePointerGoesBack) {
    auto app = openApp(Toolkit::gtk);
    ASSERT_TRUE(latch(*app, 2.0));
    mouse_->press(1);
    ASSERT_TRUE(pumpUntilLogged(*app, "press 1"));
    for (int i = 0; i < 20; ++i) {
        mouse_->move(3, 1);
        if (i % 5 == 0) pump(0.02, {app.get()});
    }
    ASSERT_TRUE(settle({app.get()}));
    const Point stageAtExit = stage();
    const Point sourceAtExit = driver_->sourceOf(stageAtExit);
    ASSERT_TRUE(pumpUntil(
        [&] {
            const auto motions = app->linesStartingWith("motion");
            if (motions.empty()) return false;
            const Logged last = positionOf(motions.back());
            return std::abs(last.x - sourceAtExit.x) <= 1.0 && std::abs(last.y - sourceAtExit.y) <= 1.0;
        },
        {app.get()}))
        << "the drag never reached the source point of the stage pointer";
    app->forget();

    if (GetParam() == Leaving::escape) {
        display().tap({XK_Escape});
    } else {
        driver_->stop();
    }
    ASSERT_TRUE(pumpUntil([&] { return !hook_->isInstalled(); }, {app.get()}));
    EXPECT_TRUE(hook_->isHoldingPress());
    // The hand goes on moving before it lets go: none of it reaches the
    // application, and neither does the pointer's way back.
    for (int i = 0; i < 20; ++i) mouse_->move(-4, 3);
    pump(0.3, {app.get()});
    mouse_->release(1);
    ASSERT_TRUE(pumpUntilLogged(*app, "release 1"));
    // The barriers hold the pointer inside one pixel, which sub-pixel motion
    // still crosses; anything beyond that pixel is a drag the user never made.
    for (const auto& line : app->linesStartingWith("motion")) {
        const Logged moved = positionOf(line);
        EXPECT_LE(std::abs(moved.x - sourceAtExit.x), 1.0) << "a drag after the stage ended: " << line;
        EXPECT_LE(std::abs(moved.y - sourceAtExit.y), 1.0) << "a drag after the stage ended: " << line;
    }
    const Logged released = positionOf(app->linesStartingWith("release 1").front());
    EXPECT_NEAR(released.x, sourceAtExit.x, 1.0);
    EXPECT_NEAR(released.y, sourceAtExit.y, 1.0);

    // Released, the pointer goes back to where the user was looking, and the
    // mouse is free again.
    ASSERT_TRUE(pumpUntil([&] { return !hook_->isHoldingPress(); }, {app.get()}));
    EXPECT_NEAR(realPointer().x, stageAtExit.x, 1.0);
    EXPECT_NEAR(realPointer().y, stageAtExit.y, 1.0);
    const Point from = realPointer();
    for (int i = 0; i < 10; ++i) mouse_->move(3, 0);
    mouse_->sync();
    EXPECT_GT(realPointer().x - from.x, 25.0);
}

INSTANTIATE_TEST_SUITE_P(Ways, X11StageLeavingMidDragTest, ::testing::Values(Leaving::escape, Leaving::ownerStops),
                         [](const auto& info) { return info.param == Leaving::escape ? "Escape" : "OwnerStops"; });

// A new stage whose hook is installed while the last one's press is still
// held (F3 twice in a drag) begins once that press has ended, from where the
// user was looking, and until then nothing moves the pointer.
TEST_F(X11StageInputTest, AStageInstalledDuringAHeldPressBeginsAfterItsRelease) {
    auto app = openApp(Toolkit::gtk);
    ASSERT_TRUE(latch(*app, 2.0));
    mouse_->press(1);
    ASSERT_TRUE(pumpUntilLogged(*app, "press 1"));
    for (int i = 0; i < 10; ++i) mouse_->move(3, 0);
    ASSERT_TRUE(settle({app.get()}));
    const Point stageAtExit = stage();
    const Point sourceAtExit = driver_->sourceOf(stageAtExit);
    driver_->stop();
    ASSERT_TRUE(hook_->isHoldingPress());
    int asked = 0;
    ASSERT_TRUE(hook_->install([&](const StageInputEvent&) {
        ++asked;
        return StageInputAnswer{};
    }));
    EXPECT_FALSE(hook_->isInstalled()) << "the new stage took the pointer while the press was held";
    for (int i = 0; i < 10; ++i) mouse_->move(3, 3);
    pump(0.2, {app.get()});
    EXPECT_EQ(asked, 0);
    EXPECT_NEAR(realPointer().x, sourceAtExit.x, 1.0);
    EXPECT_NEAR(realPointer().y, sourceAtExit.y, 1.0);
    mouse_->release(1);
    ASSERT_TRUE(pumpUntil([&] { return hook_->isInstalled(); }, {app.get()}));
    EXPECT_NEAR(stage().x, stageAtExit.x, 1.0);
    EXPECT_NEAR(stage().y, stageAtExit.y, 1.0);
    hook_->remove();
}

// ---- Absolute motion ------------------------------------------------------------

// Pointing tools put the pointer on a place: XTest's absolute moves (remote
// desktops, test tools) and plain warps by another client (xdotool
// mousemove, on-screen pointers). The place is one of the stage.
enum class AbsoluteMove { xtestMotion, warp };

class X11StageAbsoluteMotionTest : public X11StageInputTest, public ::testing::WithParamInterface<AbsoluteMove> {
protected:
    void pointAt(Point p) {
        xcb_connection_t* c = display().get();
        if (GetParam() == AbsoluteMove::xtestMotion) {
            xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, display().root(),
                                static_cast<std::int16_t>(p.x), static_cast<std::int16_t>(p.y), 0);
            display().sync();
        } else {
            display().warpPointer(static_cast<int>(p.x), static_cast<int>(p.y));
        }
    }
};

TEST_P(X11StageAbsoluteMotionTest, TheDrawnCursorFollowsAndClicksLandAtTheMagnifiedPointsSource) {
    auto app = openApp(Toolkit::gtk);
    ASSERT_TRUE(latch(*app, 2.0));
    const auto dst = driver_->snapshot().destinationRect;
    // In small steps and in one large jump, as pens and remote pointers move.
    const Point targets[] = {{dst.minX() + dst.width() * 0.25, dst.minY() + dst.height() * 0.3},
                             {dst.minX() + dst.width() * 0.25 + 6, dst.minY() + dst.height() * 0.3 + 4},
                             {dst.minX() + dst.width() * 0.7, dst.minY() + dst.height() * 0.75}};
    for (const Point& target : targets) {
        SCOPED_TRACE(::testing::PrintToString(std::vector<double>{target.x, target.y}));
        pointAt(target);
        ASSERT_TRUE(pumpUntil([&] { return std::abs(stage().x - target.x) < 1.0 && std::abs(stage().y - target.y) < 1.0; },
                              {app.get()}))
            << "the stage pointer stayed at " << stage().x << "," << stage().y;
        const auto drawn = desktop().drawnCursor().snapshot().position;
        ASSERT_TRUE(drawn);
        EXPECT_NEAR(drawn->x, target.x, 1.0);
        EXPECT_NEAR(drawn->y, target.y, 1.0);
        const Point source = driver_->sourceOf(target);
        ASSERT_TRUE(pumpUntil([&] { return std::abs(realPointer().x - source.x) <= 1.0 &&
                                           std::abs(realPointer().y - source.y) <= 1.0; },
                              {app.get()}))
            << "the real pointer is at " << realPointer().x << "," << realPointer().y;
        app->forget();
        mouse_->click(1);
        ASSERT_TRUE(pumpUntilLogged(*app, "press 1"));
        const Logged pressed = positionOf(app->linesStartingWith("press 1").front());
        EXPECT_NEAR(pressed.x, source.x, 1.0);
        EXPECT_NEAR(pressed.y, source.y, 1.0);
        ASSERT_TRUE(pumpUntilLogged(*app, "release 1"));
    }

    // The wheel there reaches the application, and a relative drag from
    // there still moves it by the mouse's movement divided by the zoom.
    app->forget();
    ASSERT_TRUE(markerAfterWheel(*app));
    const double scale = driver_->snapshot().effectiveScale;
    const Point start = driver_->sourceOf(stage());
    mouse_->press(1);
    ASSERT_TRUE(pumpUntilLogged(*app, "press 1"));
    for (int i = 0; i < 20; ++i) mouse_->move(-3, 0);
    ASSERT_TRUE(settle({app.get()}));
    mouse_->release(1);
    ASSERT_TRUE(pumpUntilLogged(*app, "release 1"));
    const Logged released = positionOf(app->linesStartingWith("release 1").front());
    EXPECT_NEAR(start.x - released.x, 60.0 / scale, 1.0);
    EXPECT_NEAR(released.y, start.y, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, X11StageAbsoluteMotionTest,
                         ::testing::Values(AbsoluteMove::xtestMotion, AbsoluteMove::warp),
                         [](const auto& info) { return info.param == AbsoluteMove::warp ? "Warp" : "XTestMotion"; });

}  // namespace
}  // namespace vistrel::testing

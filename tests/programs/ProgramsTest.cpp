// The programs musicians and low-vision users run, from Debian, under the
// real application: x42's limiter (an OpenGL plug-in interface in jalv over a
// dummy JACK server), a Tk slider and button, xcalc and Wine's notepad. Each
// check reads the program's own state: the turn of the plug-in's knob from
// its window's pixels, what the Tk program prints, xcalc's display, the text
// in notepad. Every manager's checks share one session and one application
// start; ctest runs the managers side by side. At the end of each manager's
// run a table says which check passed for which program.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.hpp"
#include "Polling.hpp"
#include "RelativeMouse.hpp"
#include "RootShot.hpp"
#include "RunningApp.hpp"
#include "ScreenText.hpp"
#include "TemporaryDirectory.hpp"
#include "TestDisplay.hpp"
#include "UnacceleratedPointer.hpp"
#include "XTestSession.hpp"

namespace vistrel::testing {
namespace {

constexpr double kScreenWidth = 1920;
constexpr double kScreenHeight = 1080;
// The stage maps its window a moment after F3; a hand takes longer.
constexpr auto kAfterLatch = std::chrono::milliseconds(700);
// A hand stops before it presses or lets go.
constexpr auto kHandPause = std::chrono::milliseconds(250);

void pause(std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }

// One manager's session, the application and the programs' shared needs.
struct World {
    explicit World(SessionWindowManager manager) : session(options(manager)) {}
    static XTestSession::Options options(SessionWindowManager manager) {
        XTestSession::Options o;
        o.windowManager = manager;
        o.sessionBus = XTestSession::SessionBus::private_;
        return o;
    }
    XTestSession session;
    std::unique_ptr<TestDisplay> display;
    std::unique_ptr<RelativeMouse> mouse;
    std::unique_ptr<RunningApp> app;
    TemporaryDirectory scratch;
    std::optional<ChildProcess> jack;
    // program -> check -> passed
    std::map<std::string, std::map<std::string, bool>> table;
};

// What a program prints, line by line, kept as it comes.
class ProgramOutput {
public:
    explicit ProgramOutput(ChildProcess& process) : process_(process) {}
    void collect() {
        // A short wait: with none at all the pipe is never read.
        while (auto line = process_.readLine(0.01)) lines_.push_back(*line);
    }
    // The first line from `from` on starting with the prefix, waiting for it.
    std::optional<std::string> waitFor(const std::string& prefix, std::size_t from, double seconds) {
        std::optional<std::string> found;
        vistrel::testing::waitFor([&] {
            collect();
            for (std::size_t i = from; i < lines_.size(); ++i) {
                if (lines_[i].rfind(prefix, 0) == 0) {
                    found = lines_[i];
                    return true;
                }
            }
            return false;
        }, seconds);
        return found;
    }
    std::size_t count() {
        collect();
        return lines_.size();
    }
    std::vector<std::string> since(std::size_t from, const std::string& prefix) {
        collect();
        std::vector<std::string> out;
        for (std::size_t i = from; i < lines_.size(); ++i) {
            if (lines_[i].rfind(prefix, 0) == 0) out.push_back(lines_[i]);
        }
        return out;
    }

private:
    ChildProcess& process_;
    std::vector<std::string> lines_;
};

std::vector<double> numbersOf(const std::string& line) {
    std::istringstream in(line);
    std::vector<double> numbers;
    std::string word;
    while (in >> word) {
        try {
            numbers.push_back(std::stod(word));
        } catch (...) {
        }
    }
    return numbers;
}

// How the stage shows a window fitted to the screen: the frame the manager
// drew, scaled to fill the screen and centred.
struct StageMap {
    Rect frame;
    double scale = 1.0;
    Point toStage(Point source) const {
        const double x0 = (kScreenWidth - frame.width() * scale) / 2.0;
        const double y0 = (kScreenHeight - frame.height() * scale) / 2.0;
        return {x0 + (source.x - frame.minX()) * scale, y0 + (source.y - frame.minY()) * scale};
    }
};

class ProgramsTest : public ::testing::TestWithParam<SessionWindowManager> {
protected:
    static void TearDownTestSuite() {
        if (world_) printTable();
        world_.reset();
    }

    static void printTable() {
        std::cout << "[programs] " << nameOf(manager_) << ": program x check\n";
        for (const auto& [program, checks] : world_->table) {
            std::cout << "[programs] " << nameOf(manager_) << "   " << program << ":";
            for (const auto& [check, passed] : checks) std::cout << "  " << check << "=" << (passed ? "pass" : "FAIL");
            std::cout << "\n";
        }
    }

    void SetUp() override {
        if (!world_ || manager_ != GetParam()) {
            if (world_) printTable();
            world_.reset();
            manager_ = GetParam();
            world_ = std::make_unique<World>(GetParam());
            if (world_->session.isRunning()) {
                world_->display = std::make_unique<TestDisplay>(world_->session.display());
                world_->mouse = std::make_unique<RelativeMouse>(world_->session.display());
                world_->app = std::make_unique<RunningApp>(world_->session);
            }
        }
        ASSERT_TRUE(world_->session.isRunning()) << world_->session.error();
        ASSERT_TRUE(world_->mouse->isOpen());
        ASSERT_TRUE(world_->app->isRunning()) << world_->app->error();
        unaccelerated_ = std::make_unique<UnacceleratedPointer>(display());
    }

    void TearDown() override {
        if (stageActive() == true) leaveWith(XK_Escape);
        unaccelerated_.reset();
    }

    TestDisplay& display() { return *world_->display; }
    RelativeMouse& mouse() { return *world_->mouse; }
    RunningApp& app() { return *world_->app; }

    std::vector<std::string> environment(std::vector<std::string> extra = {}) {
        auto env = world_->session.environment();
        env.insert(env.end(), extra.begin(), extra.end());
        return env;
    }

    // Records one cell of the table and reports a failure with the reason.
    void check(const std::string& program, const std::string& name, bool passed, const std::string& why = {}) {
        world_->table[program][name] = passed;
        EXPECT_TRUE(passed) << program << ": " << name << " " << why;
        if (!passed) saveScreenshot(program + "-" + name);
    }

    // With VISTREL_TEST_SCREENSHOTS naming a folder, a failed check leaves a
    // picture of the screen there, named after the manager and the check.
    void saveScreenshot(std::string what) {
        const char* dir = std::getenv("VISTREL_TEST_SCREENSHOTS");
        if (!dir) return;
        for (char& c : what) {
            if (c == ' ') c = '-';
        }
        const std::string file = std::string(dir) + "/programs-" + std::string(nameOf(manager_)) + "-" + what + ".png";
        if (auto import = ChildProcess::start({"import", "-window", "root", file}, world_->session.environment(),
                                              ChildProcess::Output::discard)) {
            import->waitForExit(20.0);
        }
    }

    std::optional<bool> stageActive() {
        auto status = app().status();
        return status ? std::optional<bool>(status->stageActive) : std::nullopt;
    }

    // A top-level client whose name holds the text, once the manager lists it.
    std::optional<xcb_window_t> clientNamed(const std::string& text, double seconds = 20.0) {
        std::optional<xcb_window_t> found;
        waitFor(
            [&] {
                for (auto window : display().rootCardinals("_NET_CLIENT_LIST")) {
                    if (windowName(window).find(text) != std::string::npos) {
                        found = window;
                        return true;
                    }
                }
                return false;
            },
            seconds);
        return found;
    }

    std::string windowName(xcb_window_t window) {
        xcb_connection_t* c = display().get();
        for (const char* property : {"_NET_WM_NAME", "WM_NAME"}) {
            auto* atomReply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(property), property), nullptr);
            if (!atomReply) continue;
            const xcb_atom_t atom = atomReply->atom;
            std::free(atomReply);
            auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom, XCB_ATOM_ANY, 0, 1024), nullptr);
            if (!reply) continue;
            std::string name(static_cast<const char*>(xcb_get_property_value(reply)),
                             static_cast<std::size_t>(xcb_get_property_value_length(reply)));
            std::free(reply);
            if (!name.empty()) return name;
        }
        return {};
    }

    // A descendant of the window whose name is exactly the text.
    std::optional<xcb_window_t> childNamed(xcb_window_t window, const std::string& text) {
        xcb_connection_t* c = display().get();
        auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
        if (!tree) return std::nullopt;
        std::vector<xcb_window_t> children(xcb_query_tree_children(tree),
                                           xcb_query_tree_children(tree) + xcb_query_tree_children_length(tree));
        std::free(tree);
        for (auto child : children) {
            if (windowName(child) == text) return child;
            if (auto deeper = childNamed(child, text)) return deeper;
        }
        return std::nullopt;
    }

    // The window's area in root pixels.
    std::optional<Rect> rootArea(xcb_window_t window) {
        xcb_connection_t* c = display().get();
        auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
        auto* at = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, display().root(), 0, 0),
                                                   nullptr);
        std::optional<Rect> area;
        if (geometry && at) area = Rect{double(at->dst_x), double(at->dst_y), double(geometry->width), double(geometry->height)};
        std::free(geometry);
        std::free(at);
        return area;
    }

    // F3 with the pointer at the point; the map of the stage once it shows.
    std::optional<StageMap> latchAt(Point p, xcb_window_t window) {
        display().warpPointer(static_cast<int>(p.x), static_cast<int>(p.y));
        display().tap({XK_F3});
        if (!waitFor([&] { return stageActive() == true; }, 15.0)) return std::nullopt;
        pause(kAfterLatch);
        stagePointer_ = p;
        const auto frame = display().frameOf(window);
        const auto geometry = frame ? display().outerGeometry(*frame) : std::nullopt;
        if (!geometry || geometry->size() != 4) return std::nullopt;
        StageMap map;
        map.frame = Rect{double((*geometry)[0]), double((*geometry)[1]), double((*geometry)[2]), double((*geometry)[3])};
        map.scale = std::min(kScreenWidth / map.frame.width(), kScreenHeight / map.frame.height());
        const auto zoom = app().statusField("extraZoom");
        // The map is this test's own reading of the fit; the application's zoom must agree.
        if (!zoom || std::abs(std::stod(*zoom) - map.scale) > 0.02 * map.scale) {
            ADD_FAILURE() << "the stage's zoom is " << zoom.value_or("?") << ", the fit says " << map.scale;
            return std::nullopt;
        }
        return map;
    }

    // Moves the stage pointer as a hand moves the mouse.
    void moveStageTo(Point target) {
        mouse().moveInSteps(static_cast<int>(std::lround(target.x - stagePointer_.x)),
                            static_cast<int>(std::lround(target.y - stagePointer_.y)), 8);
        mouse().sync();
        stagePointer_ = {stagePointer_.x + std::lround(target.x - stagePointer_.x),
                         stagePointer_.y + std::lround(target.y - stagePointer_.y)};
        pause(kHandPause);
    }
    void dragBy(int dx, int dy) {
        mouse().moveInSteps(dx, dy, 4);
        mouse().sync();
        stagePointer_ = {stagePointer_.x + dx, stagePointer_.y + dy};
        pause(kHandPause);
    }
    // Puts the pointer on the stage point at once, as a pen or a remote
    // desktop does (XTest's absolute motion).
    void pointAt(Point target) {
        xcb_test_fake_input(display().get(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, display().root(),
                            static_cast<std::int16_t>(std::lround(target.x)),
                            static_cast<std::int16_t>(std::lround(target.y)), 0);
        display().sync();
        stagePointer_ = {double(std::lround(target.x)), double(std::lround(target.y))};
        pause(kHandPause);
    }

    bool leaveWith(std::uint32_t keysym) {
        display().tap({keysym});
        const bool left = waitFor([&] { return stageActive() == false; }, 10.0);
        pause(std::chrono::milliseconds(200));
        return left;
    }

    void zoomWheel(int button, int steps) {
        display().keyDown(XK_Control_L);
        display().sync();
        for (int i = 0; i < steps; ++i) mouse().wheel(button);
        mouse().sync();
        display().keyUp(XK_Control_L);
        display().sync();
        pause(kHandPause);
    }

    std::optional<ChildProcess> startProgram(const std::vector<std::string>& argv, std::vector<std::string> env = {},
                                             ChildProcess::Output output = ChildProcess::Output::discard) {
        auto process = ChildProcess::start(argv, environment(std::move(env)), output);
        if (!process) ADD_FAILURE() << argv.front() << " is missing (run scripts/setup)";
        return process;
    }

    Point stagePointer_;
    std::unique_ptr<UnacceleratedPointer> unaccelerated_;
    inline static std::unique_ptr<World> world_;
    inline static SessionWindowManager manager_ = SessionWindowManager::none;
};

// ---- Tk --------------------------------------------------------------------------

// A Tk slider moves one unit per pixel; its own printout says where it is.
TEST_P(ProgramsTest, TkSliderAndButton) {
    const std::string program = "tk";
    auto wish = startProgram({"wish", std::string(VISTREL_PROGRAMS_APPS_DIR) + "/tk_controls.tcl", "700", "420"}, {},
                             ChildProcess::Output::pipe);
    ASSERT_TRUE(wish);
    ProgramOutput out(*wish);
    ASSERT_TRUE(out.waitFor("ready", 0, 20.0)) << "the Tk program did not start";
    const auto window = clientNamed("Tk controls");
    ASSERT_TRUE(window) << "the manager never listed the Tk window";
    pause(std::chrono::milliseconds(300));
    const auto buttonLine = out.waitFor("button", 0, 1.0);
    ASSERT_TRUE(buttonLine);
    const auto buttonAt = numbersOf(*buttonLine);
    const Point button{buttonAt[0], buttonAt[1]};
    // The slider's value and where it is now, from its last printout.
    const auto slider = [&] {
        const auto values = out.since(0, "value");
        const auto v = numbersOf(values.back());
        return std::make_pair(v[0], Point{v[1], v[2]});
    };

    // Its own rate, by hand without a stage: a press on the slider and 30 px.
    const auto dragByHand = [&] {
        display().warpPointer(static_cast<int>(slider().second.x), static_cast<int>(slider().second.y));
        pause(kHandPause);
        mouse().press(1);
        mouse().sync();
        mouse().moveInSteps(30, 0, 3);
        mouse().release(1);
        mouse().sync();
        pause(kHandPause);
    };
    dragByHand();
    const double before = slider().first;
    dragByHand();
    const double rate = (slider().first - before) / 30.0;
    ASSERT_GT(rate, 0.5) << "the slider did not follow a plain drag";

    auto map = latchAt(button, *window);
    check(program, "latch", map.has_value(), "F3 did not show the window on the stage");
    ASSERT_TRUE(map);

    // A click on the magnified button.
    std::size_t mark = out.count();
    moveStageTo(map->toStage(button));
    mouse().click(1);
    mouse().sync();
    check(program, "click", out.waitFor("clicked", mark, 5.0).has_value(), "the button saw no click");

    // The first drag after the latch: 30 real px are 30 x zoom stage px.
    double start = slider().first;
    moveStageTo(map->toStage(slider().second));
    mouse().press(1);
    mouse().sync();
    dragBy(static_cast<int>(std::lround(30 * map->scale)), 0);
    mouse().release(1);
    mouse().sync();
    pause(kHandPause);
    double moved = slider().first - start;
    check(program, "drag", std::abs(moved - 30 * rate) <= 2.0,
          "moved by " + std::to_string(moved) + ", by hand 30 px move it " + std::to_string(30 * rate));

    // The plain wheel reaches it; the zoom wheel does not, and zooms.
    mark = out.count();
    mouse().wheel(5);
    mouse().sync();
    check(program, "plain wheel", out.waitFor("wheel down", mark, 5.0).has_value(), "no wheel step arrived");
    const auto zoomBefore = app().statusField("extraZoom");
    mark = out.count();
    zoomWheel(4, 2);
    mouse().wheel(5);  // a marker: whatever the zoom steps sent would come before it
    mouse().sync();
    const bool marker = out.waitFor("wheel down", mark, 5.0).has_value();
    const bool zoomed = waitFor([&] { return app().statusField("extraZoom") != zoomBefore; }, 5.0);
    check(program, "zoom wheel", marker && zoomed && out.since(mark, "wheel up").empty(),
          std::string(zoomed ? "" : "the stage did not zoom; ") + (out.since(mark, "wheel up").empty() ? "" : "the program saw the zoom's wheel"));
    ASSERT_TRUE(leaveWith(XK_Escape));

    // Leaving mid-drag, by Escape and by F3: the value stays where the drag
    // left it, though the hand goes on moving before it lets go.
    for (const auto& [name, key] : {std::pair{"Escape mid-drag", XK_Escape}, std::pair{"F3 mid-drag", XK_F3}}) {
        map = latchAt(button, *window);
        ASSERT_TRUE(map) << name;
        start = slider().first;
        moveStageTo(map->toStage(slider().second));
        mouse().press(1);
        mouse().sync();
        dragBy(static_cast<int>(std::lround(20 * map->scale)), 0);
        const double atExit = slider().first;
        const bool left = leaveWith(key);
        dragBy(60, 0);
        mouse().release(1);
        mouse().sync();
        pause(kHandPause);
        const double after = slider().first;
        check(program, name, left && atExit > start && after == atExit,
              "the slider went from " + std::to_string(start) + " to " + std::to_string(atExit) +
                  " when the stage ended, and to " + std::to_string(after) + " at the release");
    }

    // Absolute motion: a pen puts the pointer on the magnified button, and
    // on the slider for a relative drag from there.
    map = latchAt(button, *window);
    ASSERT_TRUE(map);
    mark = out.count();
    pointAt(map->toStage(button));
    mouse().click(1);
    mouse().sync();
    const bool clicked = out.waitFor("clicked", mark, 5.0).has_value();
    start = slider().first;
    pointAt(map->toStage(slider().second));
    mouse().press(1);
    mouse().sync();
    dragBy(static_cast<int>(std::lround(20 * map->scale)), 0);
    mouse().release(1);
    mouse().sync();
    pause(kHandPause);
    moved = slider().first - start;
    check(program, "absolute motion", clicked && std::abs(moved - 20 * rate) <= 2.0,
          std::string(clicked ? "" : "the button saw no click; ") + "the drag moved it by " + std::to_string(moved));
}

// ---- x42's limiter in jalv ---------------------------------------------------------

// How closely a drag's turn of the knob, read from its pixels, must match the
// same drag by hand: the knob answers steps of different sizes a little
// differently (28 px turned it by 21 to 34 degrees here). The failures looked
// for are far outside: none of the drag, the whole hand's movement after the
// stage ended (the other way), or the drag magnified.
constexpr double kTurnShare = 0.4;
// A reading of a still knob is good to about 3 degrees.
constexpr double kStillTolerance = 3.0;

TEST_P(ProgramsTest, X42LimiterInJalv) {
    const std::string program = "x42-dpl";
    const std::string server = "vistrel-" + world_->session.display().substr(1);
    if (!world_->jack) {
        world_->jack = startProgram({"jackd", "--no-realtime", "-n", server, "-d", "dummy", "-r", "48000", "-p", "256"},
                                    {"JACK_NO_AUDIO_RESERVATION=1"});
        ASSERT_TRUE(world_->jack);
        auto waited = startProgram({"jack_wait", "-w", "-t", "10"}, {"JACK_DEFAULT_SERVER=" + server});
        ASSERT_TRUE(waited && waited->waitForExit(15.0) == 0) << "the dummy JACK server did not come up";
    }
    auto jalv = startProgram({"jalv.gtk3", "http://gareus.org/oss/lv2/dpl#mono"}, {"JACK_DEFAULT_SERVER=" + server});
    ASSERT_TRUE(jalv);
    const auto window = clientNamed("x42-dpl");
    ASSERT_TRUE(window) << "jalv never showed the limiter";
    // The plug-in draws into a window of its own inside jalv's.
    std::optional<xcb_window_t> view;
    waitFor([&] { return (view = childNamed(*window, "http://gareus.org/oss/lv2/dpl#")).has_value(); }, 10.0);
    ASSERT_TRUE(view) << "the plug-in's interface never appeared";
    pause(std::chrono::milliseconds(800));
    const auto area = rootArea(*view);
    ASSERT_TRUE(area);
    std::cout << "[programs] x42-dpl's interface is at " << area->minX() << "," << area->minY() << " "
              << area->width() << "x" << area->height() << "\n";
    // Its input gain knob: a yellow disc with a dark pointer from its centre
    // to its rim. Its turn, read from the pixels, is the gain's value (the
    // readout beside it is in a bitmap font that text recognition misreads).
    const Point knob{area->minX() + 34, area->minY() + 30};
    const auto turn = [&]() -> std::optional<double> {
        // Over the knob the plug-in shows its value in a box across the
        // knob's lower half; away from it, the knob shows whole.
        display().warpPointer(10, 10);
        pause(std::chrono::milliseconds(400));
        const int box = 32;
        const RootShot shot(display().get(), display().root(), static_cast<int>(knob.x) - box / 2,
                            static_cast<int>(knob.y) - box / 2, box, box);
        if (!shot.ok()) return std::nullopt;
        // The disc's width and top give its centre and radius; its lower rim
        // may lie under the value box the plug-in shows after a drag.
        int minX = box, maxX = -1, minY = box;
        for (int y = 0; y < box; ++y) {
            for (int x = 0; x < box; ++x) {
                const Rgb p = shot.at(x, y);
                if (p.r > 110 && p.g > 110 && p.b < 110) {
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                    minY = std::min(minY, y);
                }
            }
        }
        if (maxX - minX < 10) return std::nullopt;
        const double radius = (maxX - minX + 1) / 2.0;
        const double cx = (minX + maxX) / 2.0;
        const double cy = minY + radius - 0.5;
        // The pointer: dark pixels between the hub and the rim's outline.
        double vx = 0, vy = 0;
        int pointer = 0;
        for (int y = 0; y < box; ++y) {
            for (int x = 0; x < box; ++x) {
                const Rgb p = shot.at(x, y);
                const double d = std::hypot(x - cx, y - cy);
                if (d < 0.25 * radius || d > 0.8 * radius) continue;
                if (0.3 * p.r + 0.59 * p.g + 0.11 * p.b > 80) continue;
                vx += (x - cx) / d;
                vy += (y - cy) / d;
                ++pointer;
            }
        }
        if (pointer < 3) return std::nullopt;
        // Degrees clockwise from straight up.
        return std::atan2(vx, -vy) * 180.0 / 3.14159265;
    };
    const auto gain = turn;
    const auto gainNow = gain();
    ASSERT_TRUE(gainNow) << "the knob cannot be found at " << knob.x << "," << knob.y;

    // By hand, without a stage. The plug-in lets the first drag after its
    // window opened go by without turning (measured here); from the second
    // on, 28 px turn it by its own rate.
    const auto dragByHand = [&](int dy) {
        display().warpPointer(static_cast<int>(knob.x), static_cast<int>(knob.y));
        pause(kHandPause);
        mouse().press(1);
        mouse().sync();
        mouse().moveInSteps(0, dy, 3);
        pause(kHandPause);
        mouse().release(1);
        mouse().sync();
        pause(std::chrono::milliseconds(400));
    };
    std::vector<double> byHand;
    std::optional<double> afterFirst = gainNow;
    for (int attempt = 0; attempt < 5 && (byHand.empty() || byHand.back() < 8.0); ++attempt) {
        const double before = afterFirst.value_or(0.0);
        dragByHand(-28);
        afterFirst = gain();
        ASSERT_TRUE(afterFirst);
        byHand.push_back(*afterFirst - before);
    }
    std::cout << "[programs] " << program << " by hand, with no stage: drags of 28 px up turned the knob by "
              << ::testing::PrintToString(byHand) << " degrees\n";
    ASSERT_GE(byHand.back(), 8.0) << "the knob does not follow a plain drag";
    // Its rate: drags by hand from low on its scale, until two agree (the
    // drag after the first that turned it can still turn it less).
    const auto lowerByHand = [&] { dragByHand(84); };
    double rate = 0.0;
    std::optional<double> afterSecond;
    for (int attempt = 0, agreeing = 0; attempt < 4 && agreeing < 2; ++attempt) {
        lowerByHand();
        const auto low = gain();
        ASSERT_TRUE(low);
        dragByHand(-28);
        afterSecond = gain();
        ASSERT_TRUE(afterSecond);
        const double turned = *afterSecond - *low;
        agreeing = std::abs(turned - rate) <= 0.15 * std::max(turned, rate) ? agreeing + 1 : 1;
        rate = turned;
    }
    std::cout << "[programs] " << program << " by hand: 28 px turn the knob by " << rate << " degrees\n";
    ASSERT_GT(rate, 8.0) << "the knob does not follow a plain drag";

    // Latch, and the first drag on the stage: 28 real px up, as zoom x 28 stage px.
    const double beforeLatch = *afterSecond;
    auto map = latchAt(knob, *window);
    check(program, "latch", map.has_value(), "F3 did not show the limiter on the stage");
    ASSERT_TRUE(map);
    const auto stageDrag = [&](int realPixels) {
        moveStageTo(map->toStage(knob));
        mouse().press(1);
        mouse().sync();
        pause(kHandPause);
        dragBy(0, -static_cast<int>(std::lround(realPixels * map->scale)));
    };
    // Every reading is of the plug-in's own window, with no stage over it.
    const auto readGain = [&] {
        const auto value = gain();
        EXPECT_TRUE(value) << "the knob could not be read";
        return value.value_or(-99.0);
    };
    double start = beforeLatch;
    stageDrag(28);
    mouse().release(1);
    mouse().sync();
    ASSERT_TRUE(leaveWith(XK_Escape));
    double now = readGain();
    check(program, "drag", std::abs(now - start - rate) <= kTurnShare * rate,
          "turned by " + std::to_string(now - start) + " degrees, by hand " + std::to_string(rate));

    // The zoom wheel leaves the knob alone; the plain wheel turns it.
    start = readGain();
    map = latchAt(knob, *window);
    ASSERT_TRUE(map);
    moveStageTo(map->toStage(knob));
    const auto zoomBefore = app().statusField("extraZoom");
    zoomWheel(4, 2);
    const bool zoomed = waitFor([&] { return app().statusField("extraZoom") != zoomBefore; }, 5.0);
    ASSERT_TRUE(leaveWith(XK_Escape));
    now = readGain();
    check(program, "zoom wheel", zoomed && std::abs(now - start) <= kStillTolerance,
          "zoomed: " + std::to_string(zoomed) + ", the gain went from " + std::to_string(start) + " to " +
              std::to_string(now));
    start = now;
    map = latchAt(knob, *window);
    ASSERT_TRUE(map);
    moveStageTo(map->toStage(knob));
    mouse().wheel(4);
    mouse().sync();
    pause(kHandPause);
    ASSERT_TRUE(leaveWith(XK_Escape));
    now = readGain();
    check(program, "plain wheel", now - start > kStillTolerance, "the knob stayed at " + std::to_string(start));

    // Leaving mid-drag: the gain stays where the drag left it.
    for (const auto& [name, key] : {std::pair{"Escape mid-drag", XK_Escape}, std::pair{"F3 mid-drag", XK_F3}}) {
        lowerByHand();
        start = readGain();
        map = latchAt(knob, *window);
        ASSERT_TRUE(map) << name;
        stageDrag(28);
        const bool left = leaveWith(key);
        dragBy(0, 80);  // the hand goes on, the other way, before it lets go
        mouse().release(1);
        mouse().sync();
        pause(std::chrono::milliseconds(400));
        now = readGain();
        check(program, name, left && std::abs(now - start - rate) <= kTurnShare * rate,
              "the gain went from " + std::to_string(start) + " to " + std::to_string(now) +
                  "; the drag alone turns it by " + std::to_string(rate));
    }

    // Absolute motion onto the knob, then the same drag.
    lowerByHand();
    start = readGain();
    map = latchAt(knob, *window);
    ASSERT_TRUE(map);
    pointAt(map->toStage(knob));
    mouse().press(1);
    mouse().sync();
    pause(kHandPause);
    dragBy(0, -static_cast<int>(std::lround(28 * map->scale)));
    mouse().release(1);
    mouse().sync();
    ASSERT_TRUE(leaveWith(XK_Escape));
    now = readGain();
    check(program, "absolute motion", std::abs(now - start - rate) <= kTurnShare * rate,
          "turned by " + std::to_string(now - start) + " degrees");

    // F3 over jalv's open File menu, which holds the keyboard: the stage
    // starts, and the log says the press came past the menu's grab.
    const auto jalvArea = rootArea(*window);
    ASSERT_TRUE(jalvArea);
    display().warpPointer(static_cast<int>(jalvArea->minX() + 19), static_cast<int>(jalvArea->minY() + 12));
    pause(kHandPause);
    mouse().click(1);
    mouse().sync();
    pause(std::chrono::milliseconds(600));
    const std::size_t toldBefore = app().linesHolding("holds the keyboard").size();
    display().tap({XK_F3});
    const bool started = waitFor([&] { return stageActive() == true; }, 10.0);
    const bool told = app().linesHolding("holds the keyboard").size() > toldBefore;
    check(program, "F3 over open menu", started && told,
          std::string(started ? "" : "no stage started; ") + (told ? "" : "the log says nothing of the menu's grab"));
    // The first Escape closes the menu, which has the keyboard; the next ends the stage.
    display().tap({XK_Escape});
    pause(kHandPause);
    if (stageActive() == true) leaveWith(XK_Escape);
}

// ---- xcalc ---------------------------------------------------------------------------

// xcalc's display compared with what it shows when the answer's key is
// pressed by hand: the same pixels, the same number.
TEST_P(ProgramsTest, XCalc) {
    const std::string program = "xcalc";
    auto xcalc = startProgram({"xcalc", "-geometry", "+500+300"});
    ASSERT_TRUE(xcalc);
    const auto window = clientNamed("Calculator");
    ASSERT_TRUE(window) << "xcalc never came up";
    pause(std::chrono::milliseconds(500));
    const auto area = rootArea(*window);
    ASSERT_TRUE(area);
    // Its keys: five columns, eleven rows below the display, as xcalc lays them out.
    const auto key = [&](int column, int row) {
        return Point{area->minX() + area->width() * (0.1 + 0.18 * column), area->minY() + 93 + 30 * row};
    };
    const Point ac = key(4, 0), one = key(1, 9), two = key(2, 9), plus = key(4, 9), equals = key(4, 10),
                seven = key(1, 7);
    const Rect lcd{area->minX() + 10, area->minY() + 9, area->width() - 20, 42};
    const auto shown = [&] {
        const RootShot shot(display().get(), display().root(), static_cast<int>(lcd.minX()),
                            static_cast<int>(lcd.minY()), static_cast<int>(lcd.width()), static_cast<int>(lcd.height()));
        std::vector<int> pixels;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) pixels.push_back(shot.at(x, y).g);
        }
        return pixels;
    };
    // What the display shows for keys pressed by hand, with no stage.
    const auto byHand = [&](const std::vector<Point>& keys) {
        for (const Point& p : keys) {
            display().warpPointer(static_cast<int>(p.x), static_cast<int>(p.y));
            pause(std::chrono::milliseconds(100));
            mouse().click(1);
            mouse().sync();
        }
        pause(kHandPause);
        return shown();
    };
    const Point three = key(3, 9);
    const auto threeShown = byHand({ac, three});
    const auto sevenShown = byHand({ac, seven});
    ASSERT_NE(threeShown, sevenShown) << "the display does not show the keys pressed";
    byHand({ac});

    auto map = latchAt(area->center(), *window);
    check(program, "latch", map.has_value(), "F3 did not show xcalc on the stage");
    ASSERT_TRUE(map);
    for (const Point& p : {ac, one, plus, two, equals}) {
        moveStageTo(map->toStage(p));
        mouse().click(1);
        mouse().sync();
    }
    ASSERT_TRUE(leaveWith(XK_Escape));
    check(program, "click", shown() == threeShown, "1 + 2 = does not show what pressing 3 by hand shows");

    map = latchAt(area->center(), *window);
    ASSERT_TRUE(map);
    for (const Point& p : {ac, seven}) {
        pointAt(map->toStage(p));
        mouse().click(1);
        mouse().sync();
    }
    ASSERT_TRUE(leaveWith(XK_Escape));
    check(program, "absolute motion", shown() == sevenShown, "AC 7 does not show what pressing them by hand shows");
}

// ---- Wine's notepad ---------------------------------------------------------------------

TEST_P(ProgramsTest, WineNotepad) {
    const std::string program = "wine notepad";
    const std::vector<std::string> wineEnv{"WINEPREFIX=" + (world_->scratch.path() / "wine").string(), "WINEDEBUG=-all",
                                           "WINEDLLOVERRIDES=mscoree,mshtml="};
    auto notepad = startProgram({"wine", "notepad"}, wineEnv);
    ASSERT_TRUE(notepad);
    // The first start makes the Windows folder; some seconds here.
    const auto window = clientNamed("Notepad", 90.0);
    ASSERT_TRUE(window) << "notepad never came up";
    pause(std::chrono::milliseconds(800));
    const auto area = rootArea(*window);
    ASSERT_TRUE(area);
    const Point inside{area->minX() + 200, area->minY() + 120};
    auto map = latchAt(inside, *window);
    check(program, "latch", map.has_value(), "F3 did not show notepad on the stage");
    ASSERT_TRUE(map);
    moveStageTo(map->toStage(inside));
    mouse().click(1);
    mouse().sync();
    pause(kHandPause);
    if (auto xdotool = startProgram({"xdotool", "type", "--delay", "40", "vistrel stage"})) xdotool->waitForExit(20.0);
    pause(kHandPause);
    ASSERT_TRUE(leaveWith(XK_Escape));
    const std::string text = readScreenText(display().get(), display().root(),
                                            Rect{area->minX() + 2, area->minY() + 14, 400, 30}, 3);
    check(program, "click and typing", text.find("vistrel stage") != std::string::npos, "notepad shows \"" + text + "\"");
}

std::string managerName(const ::testing::TestParamInfo<SessionWindowManager>& info) {
    std::string name(nameOf(info.param));
    for (char& c : name) {
        if (c == '-') c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Managers, ProgramsTest,
                         ::testing::Values(SessionWindowManager::openbox, SessionWindowManager::xfwm4), managerName);

}  // namespace
}  // namespace vistrel::testing

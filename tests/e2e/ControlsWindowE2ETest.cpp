// The controls window as a person meets it with a screen reader, with the
// keyboard alone and with large text: the real vistrel on a 1280 x 800 Xvfb
// with openbox, a session bus and the accessibility bus, read through AT-SPI,
// typed at with xdotool, and asked for its settings over its control socket.
#include <gtest/gtest.h>

#include <atspi/atspi.h>
#include <cairo.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AccessibleSession.hpp"
#include "ChildProcess.hpp"
#include "SpeechDispatcherServer.hpp"
#include "TemporaryDirectory.hpp"
#include "XTestSession.hpp"
#include "RootShot.hpp"
#include "geometry/Rect.hpp"
#include "model/ContrastRatio.hpp"
#include "platform/linux/AtspiConnection.hpp"
#include "platform/linux/GlibOwned.hpp"

namespace vistrel {
namespace {

using testing::ChildProcess;
using testing::TemporaryDirectory;
using testing::XTestSession;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;
constexpr const char* kReadyPrefix = "[Vistrel] Control socket listening on ";
constexpr const char* kWindowTitle = "Vistrel Controls";

// One element of the window's accessible tree, as a screen reader reads it.
struct Element {
    std::string role;
    std::string name;
    std::string description;
    std::optional<double> value;
    bool focused = false;
    bool showing = false;
    bool checked = false;
    Rect extents;
    // Identifies the element's parent, so that a segment's siblings are known.
    std::string parentPath;
    std::string path;
};

// The roles a person acts on; each must be named.
bool actionable(const std::string& role) {
    static const std::set<std::string> roles = {"push button", "toggle button", "check box", "radio button",
                                                "slider", "combo box", "spin button"};
    return roles.count(role) > 0;
}

std::string takeString(gchar* raw) {
    GOwned<gchar> owned(raw);
    return owned ? std::string(owned.get()) : std::string();
}

bool hasState(AtspiAccessible* accessible, AtspiStateType state) {
    GRef<AtspiStateSet> states(atspi_accessible_get_state_set(accessible));
    return states && atspi_state_set_contains(states.get(), state);
}

void collect(AtspiAccessible* accessible, const std::string& parentPath, const std::string& path,
             std::vector<Element>& out, int depth) {
    if (depth > 40) return;
    Element element;
    element.path = path;
    element.parentPath = parentPath;
    {
        CallError error;
        element.role = takeString(atspi_accessible_get_role_name(accessible, error.slot()));
    }
    {
        CallError error;
        element.name = takeString(atspi_accessible_get_name(accessible, error.slot()));
    }
    {
        CallError error;
        element.description = takeString(atspi_accessible_get_description(accessible, error.slot()));
    }
    if (GRef<AtspiValue> value{atspi_accessible_get_value_iface(accessible)}) {
        CallError error;
        const gdouble current = atspi_value_get_current_value(value.get(), error.slot());
        if (!error.failed()) element.value = current;
    }
    if (GRef<AtspiComponent> component{atspi_accessible_get_component_iface(accessible)}) {
        CallError error;
        GOwned<AtspiRect> rect(atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, error.slot()));
        if (rect) element.extents = Rect(rect->x, rect->y, rect->width, rect->height);
    }
    element.focused = hasState(accessible, ATSPI_STATE_FOCUSED);
    element.showing = hasState(accessible, ATSPI_STATE_SHOWING);
    element.checked = hasState(accessible, ATSPI_STATE_CHECKED) || hasState(accessible, ATSPI_STATE_PRESSED);
    out.push_back(element);
    CallError countError;
    const gint count = atspi_accessible_get_child_count(accessible, countError.slot());
    if (countError.failed()) return;
    for (gint i = 0; i < count; ++i) {
        CallError error;
        GRef<AtspiAccessible> child(atspi_accessible_get_child_at_index(accessible, i, error.slot()));
        if (!error.failed() && child) collect(child.get(), path, path + "/" + std::to_string(i), out, depth + 1);
    }
}

// The window's tree, first element the window itself; empty while the
// application or its window is not on the bus.
std::vector<Element> readWindowOf(pid_t pid) {
    std::vector<Element> elements;
    GRef<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop) return elements;
    CallError countError;
    const gint count = atspi_accessible_get_child_count(desktop.get(), countError.slot());
    for (gint i = 0; !countError.failed() && i < count; ++i) {
        CallError error;
        GRef<AtspiAccessible> application(atspi_accessible_get_child_at_index(desktop.get(), i, error.slot()));
        if (error.failed() || !application) continue;
        CallError pidError;
        if (pid_t(atspi_accessible_get_process_id(application.get(), pidError.slot())) != pid) continue;
        CallError windowsError;
        const gint windows = atspi_accessible_get_child_count(application.get(), windowsError.slot());
        for (gint w = 0; !windowsError.failed() && w < windows; ++w) {
            CallError windowError;
            GRef<AtspiAccessible> window(atspi_accessible_get_child_at_index(application.get(), w, windowError.slot()));
            if (windowError.failed() || !window) continue;
            CallError nameError;
            if (takeString(atspi_accessible_get_name(window.get(), nameError.slot())) != kWindowTitle) continue;
            collect(window.get(), "", "w", elements, 0);
            return elements;
        }
    }
    return elements;
}

bool within(const Rect& inner, const Rect& outer, double slack = 1.0) {
    return inner.minX() >= outer.minX() - slack && inner.maxX() <= outer.maxX() + slack &&
           inner.minY() >= outer.minY() - slack && inner.maxY() <= outer.maxY() + slack;
}

ContrastRatio::Colour colourOf(const testing::Rgb& rgb) { return ContrastRatio::fromBytes(rgb.r, rgb.g, rgb.b); }

// The whole screen, as a person sees it, with the measures the contrast
// table takes from it.
class ScreenImage {
public:
    explicit ScreenImage(const std::string& display) {
        connection_ = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(connection_)) return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        shot_.emplace(connection_, screen->root, 0, 0, screen->width_in_pixels, screen->height_in_pixels);
    }
    ~ScreenImage() { xcb_disconnect(connection_); }
    ScreenImage(const ScreenImage&) = delete;
    ScreenImage& operator=(const ScreenImage&) = delete;

    bool ok() const { return shot_ && shot_->ok(); }
    testing::Rgb at(int x, int y) const { return shot_->at(x, y); }

    // The colour most pixels of the area have: the background under text.
    testing::Rgb commonest(const Rect& area) const {
        std::map<int, int> counts;
        forEach(area, [&](const testing::Rgb& p) { ++counts[(p.r << 16) | (p.g << 8) | p.b]; });
        int best = 0, bestCount = -1;
        for (const auto& [colour, count] : counts) {
            if (count > bestCount) best = colour, bestCount = count;
        }
        return {best >> 16, (best >> 8) & 0xff, best & 0xff};
    }
    // The pixel of the area that stands out most from the colour: the core
    // of a glyph's stroke, which anti-aliasing leaves at the text's colour.
    double strongestAgainst(const Rect& area, const testing::Rgb& background) const {
        double best = 1.0;
        forEach(area, [&](const testing::Rgb& p) {
            best = std::max(best, ContrastRatio::between(colourOf(p), colourOf(background)));
        });
        return best;
    }

    void save(const std::string& path) const {
        const int width = shot_->width(), height = shot_->height();
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        cairo_surface_flush(surface);
        unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
            for (int x = 0; x < width; ++x) {
                const testing::Rgb p = shot_->at(x, y);
                row[x] = std::uint32_t(p.r) << 16 | std::uint32_t(p.g) << 8 | std::uint32_t(p.b);
            }
        }
        cairo_surface_mark_dirty(surface);
        cairo_surface_write_to_png(surface, path.c_str());
        cairo_surface_destroy(surface);
    }

private:
    template <class Visit>
    void forEach(const Rect& area, Visit visit) const {
        const int x0 = std::max(0, int(area.minX())), y0 = std::max(0, int(area.minY()));
        const int x1 = std::min(shot_->width(), int(area.maxX())), y1 = std::min(shot_->height(), int(area.maxY()));
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) visit(shot_->at(x, y));
        }
    }

    xcb_connection_t* connection_ = nullptr;
    std::optional<testing::RootShot> shot_;
};

// One row of the contrast table.
struct ContrastRow {
    std::string region;
    std::string state;
    double ratio = 0.0;
    double goal = 0.0;
};

// The desktop's text size, as Xft.dpi says it, and Qt's own scale factor
// (QT_SCALE_FACTOR), which a user may set instead.
struct TextScale {
    const char* name;
    int dpi;
    double qtScaleFactor = 1.0;

    // Device pixels per device-independent pixel.
    double devicePixelRatio() const { return dpi / 96.0 * qtScaleFactor; }
};

// One session for the suite, since libatspi joins one accessibility bus per
// process; each test launches Vistrel afresh at its text size.
class ControlsWindowE2ETest : public ::testing::TestWithParam<TextScale> {
protected:
    static void SetUpTestSuite() {
        XTestSession::Options options;
        options.sessionBus = XTestSession::SessionBus::private_;
        options.width = kScreenWidth;
        options.height = kScreenHeight;
        session_ = new XTestSession(options);
        if (!session_->isRunning()) return;
        testing::adoptSessionEnvironment(*session_);
        accessibilityBus_ = new std::optional<ChildProcess>(testing::startAccessibilityBus(*session_));
        connection_ = new AtspiConnection();
    }
    static void TearDownTestSuite() {
        delete connection_;
        delete accessibilityBus_;
        delete session_;
    }

    void SetUp() override {
        ASSERT_TRUE(session_->isRunning()) << session_->error();
        ASSERT_TRUE(accessibilityBus_->has_value()) << "at-spi-bus-launcher could not be started";
        // Qt reads the desktop's text size once, when it starts.
        ASSERT_EQ(run({"sh", "-c", "echo 'Xft.dpi: " + std::to_string(GetParam().dpi) + "' | xrdb -merge"}), 0);
        ASSERT_NO_FATAL_FAILURE(launch());
    }
    void TearDown() override { app_.reset(); }

    std::vector<std::string> environment() const {
        std::vector<std::string> env = session_->environment();
        env.push_back("HOME=" + home_.path().string());
        env.push_back("XDG_CONFIG_HOME=" + (home_.path() / "config").string());
        env.push_back("XDG_RUNTIME_DIR=" + runtime_.path().string());
        env.push_back("VISTREL_SOCKET=" + (runtime_.path() / "control.sock").string());
        // Qt joins the accessibility bus whether or not a screen reader runs.
        env.push_back("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1");
        env.push_back("QT_ACCESSIBILITY=1");
        if (GetParam().qtScaleFactor != 1.0) {
            env.push_back("QT_SCALE_FACTOR=" + std::to_string(GetParam().qtScaleFactor));
        }
        return env;
    }

    std::optional<int> run(const std::vector<std::string>& argv, std::string* output = nullptr) {
        auto child = ChildProcess::start(argv, environment(),
                                         output ? ChildProcess::Output::pipe : ChildProcess::Output::discard);
        if (!child) return std::nullopt;
        if (output) {
            while (auto line = child->readLine(5.0)) *output += *line + "\n";
        }
        return child->waitForExit(10.0);
    }

    void launch() {
        testing::SpeechDispatcherServer::refuseStartOnDemand(home_.path() / "config");
        app_ = ChildProcess::start({VISTREL_APP_PATH, "--open-window"}, environment(), ChildProcess::Output::pipe);
        ASSERT_TRUE(app_);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            auto line = app_->readLine(1.0);
            if (line && line->rfind(kReadyPrefix, 0) == 0) break;
            ASSERT_FALSE(app_->hasExited()) << "Vistrel ended during its launch";
        }
        ASSERT_TRUE(waitForTree([](const std::vector<Element>& tree) {
            for (const Element& e : tree) {
                if (e.focused) return true;
            }
            return false;
        })) << "the controls window did not come on the accessibility bus with a focused control";
    }

    std::vector<Element> tree() {
        auto answer = std::make_shared<std::promise<std::vector<Element>>>();
        auto future = answer->get_future();
        const pid_t pid = app_->pid();
        connection_->run([answer, pid] { answer->set_value(readWindowOf(pid)); });
        if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return {};
        return future.get();
    }

    bool waitForTree(const std::function<bool(const std::vector<Element>&)>& test, double seconds = 15.0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            if (test(tree())) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    std::optional<Element> focused() {
        for (const Element& e : tree()) {
            if (e.focused && actionable(e.role)) return e;
        }
        return std::nullopt;
    }

    void key(const std::string& keys) {
        EXPECT_EQ(run({"xdotool", "key", "--delay", "60", keys}), 0) << "xdotool key " << keys;
        // Qt takes a moment to move the focus and tell the bus.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }

    // Presses Tab until the control of that name has the focus; false when a
    // whole round of the window passes without it.
    bool tabTo(const std::string& name) {
        return pressUntil("Tab", [&](const Element& e) { return e.name == name; });
    }
    bool pressUntil(const std::string& keys, const std::function<bool(const Element&)>& test, int presses = 60) {
        for (int press = 0; press < presses; ++press) {
            if (auto now = focused(); now && test(*now)) return true;
            key(keys);
        }
        return false;
    }

    // The store's status over the control socket, as its JSON dictionary.
    std::string status() {
        std::string output;
        run({VISTRELCTL_PATH, "status"}, &output);
        return output;
    }
    bool waitForStatus(const std::string& line) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            if (status().find(line) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    inline static XTestSession* session_ = nullptr;
    inline static std::optional<ChildProcess>* accessibilityBus_ = nullptr;
    inline static AtspiConnection* connection_ = nullptr;
    TemporaryDirectory home_;
    TemporaryDirectory runtime_;
    std::optional<ChildProcess> app_;
};

TEST_P(ControlsWindowE2ETest, EveryActionableControlIsNamedAndValuesAreReadable) {
    const std::vector<Element> elements = tree();
    ASSERT_FALSE(elements.empty());
    int actionables = 0;
    for (const Element& e : elements) {
        if (!actionable(e.role)) continue;
        ++actionables;
        EXPECT_FALSE(e.name.empty()) << "a " << e.role << " at " << e.path << " has no name";
    }
    std::cout << "[Vistrel] " << actionables << " actionable controls read through the accessibility bus"
              << std::endl;
    EXPECT_GE(actionables, 20);

    bool zoomSlider = false;
    for (const Element& e : elements) {
        if (e.role == "slider" && e.name == "Default zoom") {
            zoomSlider = true;
            ASSERT_TRUE(e.value) << "the slider has no value interface";
            // Position 4 of the 0.25 steps from 1.5 is the default 2.5x.
            EXPECT_DOUBLE_EQ(*e.value, 4.0);
            EXPECT_NE(e.description.find("2.5x"), std::string::npos) << e.description;
        }
        if (e.role == "slider") {
            EXPECT_TRUE(e.value) << e.name;
        }
        if (e.role == "combo box") {
            EXPECT_FALSE(e.description.empty()) << e.name << " does not say what it chooses";
        }
    }
    EXPECT_TRUE(zoomSlider);
    // A pop-up menu reads its choice as its name, and what it chooses as its
    // description; a row of segments reads which one is checked.
    bool panMode = false;
    int enginesChecked = 0;
    for (const Element& e : elements) {
        if (e.role == "combo box" && e.description == "Pan Mode") panMode = e.name == "Locked (Space+Drag / Arrows)";
        if (e.description == "Engine" && e.checked) {
            ++enginesChecked;
            EXPECT_EQ(e.name, "Optical Stage");
        }
    }
    EXPECT_EQ(enginesChecked, 1);
    EXPECT_TRUE(panMode) << "the pan mode picker does not read its choice";
}

// Tab goes round every control (a row of segments is one stop), and each
// control it lands on is scrolled into the window where it can be seen.
TEST_P(ControlsWindowE2ETest, TabReachesEveryControlAndShowsItInTheWindow) {
    const std::vector<Element> elements = tree();
    ASSERT_FALSE(elements.empty());
    const Rect window = elements.front().extents;
    std::set<std::string> reachedPaths;
    std::set<std::string> reachedParents;
    std::optional<std::string> first;
    for (int press = 0; press < 80; ++press) {
        const std::optional<Element> now = focused();
        ASSERT_TRUE(now) << "nothing has the focus after " << press << " presses of Tab";
        if (first && *first == now->path) break;
        if (!first) first = now->path;
        reachedPaths.insert(now->path);
        reachedParents.insert(now->parentPath);
        EXPECT_TRUE(within(now->extents, window))
            << now->name << " has the focus outside the window's visible part";
        key("Tab");
    }
    for (const Element& e : tree()) {
        if (!actionable(e.role) || !e.showing) continue;
        // A segment is reached when one of its row is.
        const bool segment = e.description == "Engine";
        EXPECT_TRUE(reachedPaths.count(e.path) > 0 || (segment && reachedParents.count(e.parentPath) > 0))
            << "Tab never reaches " << e.role << " \"" << e.name << "\"";
    }
}

// The window, title bar and frame, is on the screen it opened on.
TEST_P(ControlsWindowE2ETest, TheWindowOpensWhollyOnScreen) {
    std::string found;
    ASSERT_EQ(run({"xdotool", "search", "--name", kWindowTitle}, &found), 0);
    std::istringstream ids(found);
    std::string id;
    ASSERT_TRUE(ids >> id);
    std::string geometry;
    ASSERT_EQ(run({"xdotool", "getwindowgeometry", "--shell", id}, &geometry), 0);
    std::string extents;
    ASSERT_EQ(run({"xprop", "-id", id, "_NET_FRAME_EXTENTS"}, &extents), 0);
    int x = 0, y = 0, width = 0, height = 0;
    std::istringstream lines(geometry);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("X=", 0) == 0) x = std::stoi(line.substr(2));
        if (line.rfind("Y=", 0) == 0) y = std::stoi(line.substr(2));
        if (line.rfind("WIDTH=", 0) == 0) width = std::stoi(line.substr(6));
        if (line.rfind("HEIGHT=", 0) == 0) height = std::stoi(line.substr(7));
    }
    int left = 0, right = 0, top = 0, bottom = 0;
    const auto equals = extents.find('=');
    ASSERT_NE(equals, std::string::npos) << "the window manager set no frame extents: " << extents;
    std::istringstream frame(extents.substr(equals + 1));
    char comma = 0;
    frame >> left >> comma >> right >> comma >> top >> comma >> bottom;
    std::cout << "[Vistrel] At " << GetParam().dpi << " dpi the window is " << width << "x" << height << " at " << x
              << "," << y << ", its frame " << left << "," << right << "," << top << "," << bottom << std::endl;
    EXPECT_GT(top, 0) << "no title bar";
    EXPECT_GE(x - left, 0);
    EXPECT_GE(y - top, 0) << "the title bar is above the screen";
    EXPECT_LE(x + width + right, kScreenWidth);
    EXPECT_LE(y + height + bottom, kScreenHeight);
}

// Space, the arrows and Enter work the controls they land on, and the store
// (read over the control socket) takes each change.
TEST_P(ControlsWindowE2ETest, KeysOperateTheControlsAndTheStoreFollows) {
    ASSERT_TRUE(tabTo("Show Floating Toast Notifications"));
    ASSERT_TRUE(waitForStatus("\"showToastNotifications\": false")) << status();
    key("space");
    EXPECT_TRUE(waitForStatus("\"showToastNotifications\": true")) << status();

    ASSERT_TRUE(tabTo("Default zoom"));
    key("Right");
    EXPECT_TRUE(waitForStatus("\"defaultFullscreenZoom\": 2.75")) << status();
    EXPECT_TRUE(waitForTree([](const std::vector<Element>& tree) {
        for (const Element& e : tree) {
            if (e.name == "Default zoom") return e.value == 5.0 && e.description.find("2.8x") != std::string::npos;
        }
        return false;
    })) << "the slider does not read its new value";

    ASSERT_TRUE(tabTo("Locked (Space+Drag / Arrows)"));
    key("Down");
    EXPECT_TRUE(waitForStatus("\"panMode\": \"edgePush\"")) << status();

    // Within the engine's segments the arrows move and Space chooses.
    ASSERT_TRUE(pressUntil("Tab", [](const Element& e) { return e.description == "Engine"; }));
    ASSERT_TRUE(pressUntil("Right", [](const Element& e) { return e.name == "Native Window Resize"; }, 4));
    key("space");
    EXPECT_TRUE(waitForStatus("\"engineMode\": \"nativeFrame\"")) << status();

    ASSERT_TRUE(tabTo("Enable Low-Vision"));
    key("Return");
    EXPECT_TRUE(waitForStatus("\"lowVisionProfile\": true")) << status();
}

// The text and state indicators of every card, measured on the screen as
// Tab scrolls the window down through them: each text against the colour
// behind it, the checked box and the selected segment against what they
// stand on, the slider's handle and track, and the focus ring.
TEST_P(ControlsWindowE2ETest, TextAndIndicatorsMeetTheirContrastOnScreen) {
    std::map<std::string, ContrastRow> table;
    const auto add = [&](const std::string& region, const std::string& state, double ratio, double goal) {
        table.emplace(region + "|" + state, ContrastRow{region, state, ratio, goal});
    };
    const std::filesystem::path dir = VISTREL_E2E_ARTEFACT_DIR;
    std::filesystem::create_directories(dir);
    std::vector<std::string> shots;
    std::set<std::string> firstFocus;
    std::optional<testing::Rgb> selectedFace;
    std::optional<testing::Rgb> unselectedFace;
    // Qt gives the accessibility bus device-independent pixels; the screen
    // holds device pixels, twice as many at twice the text.
    const double scale = GetParam().devicePixelRatio();
    for (int press = 0; press < 60; ++press) {
        std::vector<Element> elements = tree();
        ASSERT_FALSE(elements.empty());
        for (Element& e : elements) {
            e.extents = Rect(e.extents.minX() * scale, e.extents.minY() * scale, e.extents.size.width * scale,
                             e.extents.size.height * scale);
        }
        const Rect window = elements.front().extents;
        const ScreenImage screen(session_->display());
        ASSERT_TRUE(screen.ok());
        if (press % 6 == 0) {
            const std::string path = (dir / ("controls-contrast-" + std::string(GetParam().name) + "-" +
                                             std::to_string(press) + ".png")).string();
            screen.save(path);
            shots.push_back(path);
        }
        for (const Element& e : elements) {
            if (!e.showing || e.name.empty() || e.extents.size.width < 4 || !within(e.extents, window, 0.0)) continue;
            if (e.role == "label" || e.role == "push button" || e.role == "combo box") {
                const testing::Rgb back = screen.commonest(e.extents);
                add(e.role + " \"" + e.name + "\"", "text", screen.strongestAgainst(e.extents, back),
                    ContrastRatio::textGoal);
            }
            if (e.role == "check box") {
                const std::string kind = e.description == "Engine" ? "segment" : "check box";
                const std::string state = kind == "segment" ? (e.checked ? "selected" : "unselected")
                                                            : (e.checked ? "checked" : "unchecked");
                const testing::Rgb back = screen.commonest(e.extents);
                add(kind + " text", state, screen.strongestAgainst(e.extents, back), ContrastRatio::textGoal);
                if (kind == "segment") {
                    (e.checked ? selectedFace : unselectedFace) = back;
                } else {
                    // The box is the square at the left, inside the ring.
                    const double side = e.extents.size.height;
                    const Rect box(e.extents.minX(), e.extents.minY(), side, side);
                    add("check box indicator", state, screen.strongestAgainst(box, back),
                        ContrastRatio::indicatorGoal);
                }
            }
            if (e.role == "slider") {
                const testing::Rgb back = screen.commonest(e.extents);
                add("slider handle and track", "", screen.strongestAgainst(e.extents, back),
                    ContrastRatio::indicatorGoal);
                // The groove at the right end, beyond the handle.
                const double y = e.extents.minY() + e.extents.size.height / 2.0;
                const Rect groove(e.extents.maxX() - e.extents.size.height, y - 1, e.extents.size.height / 2.0, 2);
                add("slider track", "", screen.strongestAgainst(groove, back), ContrastRatio::indicatorGoal);
            }
            if (e.focused && actionable(e.role)) {
                // The ring runs along the control's top edge; behind it is
                // the card just above.
                const int x = int(e.extents.minX() + e.extents.size.width / 2.0);
                const Rect ring(x, e.extents.minY() - 2 * scale, 1, 6 * scale);
                const testing::Rgb card = screen.at(x, int(e.extents.minY() - 6 * scale));
                add("focus ring on " + e.role, "focused", screen.strongestAgainst(ring, card),
                    ContrastRatio::indicatorGoal);
            }
        }
        const std::optional<Element> now = focused();
        ASSERT_TRUE(now);
        if (!firstFocus.insert(now->path).second) break;
        key("Tab");
    }

    // What marks the selected segment: its face against the others'.
    ASSERT_TRUE(selectedFace && unselectedFace) << "the engine's segments were never on screen";
    add("segment face", "selected against unselected",
        ContrastRatio::between(colourOf(*selectedFace), colourOf(*unselectedFace)), ContrastRatio::indicatorGoal);

    std::ostringstream out;
    out << "| Region | State | Text | Measured | Goal |\n|---|---|---|---|---|\n";
    for (const auto& [key, row] : table) {
        out << "| " << row.region << " | " << row.state << " | " << GetParam().name << " | " << std::fixed
            << std::setprecision(2) << row.ratio << " | " << row.goal << " |\n";
        EXPECT_GE(row.ratio, row.goal) << row.region << " (" << row.state << ")";
    }
    const std::string tablePath = (dir / ("controls-contrast-" + std::string(GetParam().name) + ".md")).string();
    std::ofstream(tablePath) << out.str();
    std::cout << out.str() << "table: " << tablePath << std::endl;
    for (const std::string& shot : shots) std::cout << "screenshot: " << shot << std::endl;
    EXPECT_GT(table.size(), 30u);
}

const TextScale kScales[] = {{"OneTimesText", 96}, {"TwiceText", 192}, {"QtScaleFactorTwo", 96, 2.0}};

INSTANTIATE_TEST_SUITE_P(TextScales, ControlsWindowE2ETest, ::testing::ValuesIn(kScales),
                         [](const ::testing::TestParamInfo<TextScale>& info) { return info.param.name; });

}  // namespace
}  // namespace vistrel

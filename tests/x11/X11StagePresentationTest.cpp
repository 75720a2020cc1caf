// The stage's panels and their drawing on a real X server (Xvfb + openbox)
// with real OpenGL ES (Mesa): a StageCanvasView over an X11 panel and its
// EGL backend, checked through screenshots of the root window.
#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestDisplay.hpp"
#include "ThreadMainQueue.hpp"
#include "XTestSession.hpp"
#include "geometry/DesktopCoords.hpp"
#include "stage/StageCanvasView.hpp"
#include "stage/StageReference.hpp"
#include "stage/StageTransform.hpp"
#include "x11/VistrelWindowMarks.hpp"
#include "x11/X11Capabilities.hpp"
#include "x11/X11DrawnCursor.hpp"
#include "x11/X11GlCanvasBackend.hpp"
#include "x11/X11PanelWatcher.hpp"
#include "x11/X11Screens.hpp"
#include "x11/X11StagePanel.hpp"
#include "x11/X11StagePanelFactory.hpp"
#include "x11/X11WindowStack.hpp"
#include "x11/XConnection.hpp"
#include "x11/XReply.hpp"

namespace vistrel::testing {
namespace {

using x11::X11GlCanvasBackend;
using x11::X11StagePanel;
using x11::XReply;

// The panel under test: a 320 x 240 window at root (100, 60), given as the
// bottom-left frame of a 1080-pixel-high primary screen.
constexpr int kPanelX = 100;
constexpr int kPanelY = 60;
constexpr int kPanelWidth = 320;
constexpr int kPanelHeight = 240;
// This rectangle is in root pixels with y growing downwards, the same numbers the screenshots use.
// Panels are made from the flipped frame that bottomLeftOf gives: y = 1080 - 60 - 240 = 780.
const Rect kPanelGlobal{kPanelX, kPanelY, kPanelWidth, kPanelHeight};

// The captured source: 160 x 120 pixels of a window at top-left (500, 300).
constexpr int kSourceWidth = 160;
constexpr int kSourceHeight = 120;
// The capture has the panel's proportions: 320 / 160 = 240 / 120 = 2. Showing it whole therefore
// gives a scale of exactly 2 and no bars, and a panel pixel (x, y) then lies over source pixel (x
// / 2, y / 2).
const Rect kCaptureRect{500, 300, kSourceWidth, kSourceHeight};

// One colour channel of 255 either way; llvmpipe's filtering weights are
// coarser than the reference's floats.
constexpr int kTolerance = 3;

// Writes one opaque pixel in the byte order blue, green, red, alpha, which compare() and
// Shot::at() read back the same way. Nothing is clamped or checked: the channels must lie in
// 0..255, as the cast would wrap other values, and x and y must be inside the image.
void putPixel(PixelBuffer& image, int x, int y, int r, int g, int b) {
    std::uint8_t* p = image.row(y) + x * 4;
    p[0] = static_cast<std::uint8_t>(b);
    p[1] = static_cast<std::uint8_t>(g);
    p[2] = static_cast<std::uint8_t>(r);
    p[3] = 255;
}

// Asymmetric on both axes, so a flip, a mirror or swapped channels cannot
// match: red grows to the right, green downwards, blue falls along the
// diagonal; a pure red patch sits top-left and a pure blue one bottom-left.
SharedPixelBuffer testSource() {
    PixelBuffer image = PixelBuffer::make(kSourceWidth, kSourceHeight);
    // The divisors make the ramps use the full range: red is 0 at x = 0 and 255 at x = 159, green
    // is 255 at y = 119, and blue falls to 0 at the far corner, where x + y = 278.
    for (int y = 0; y < kSourceHeight; ++y) {
        for (int x = 0; x < kSourceWidth; ++x) {
            putPixel(image, x, y, x * 255 / (kSourceWidth - 1), y * 255 / (kSourceHeight - 1),
                     255 - (x + y) * 255 / (kSourceWidth + kSourceHeight - 2));
        }
    }
    // The patches overwrite the ramps, so this loop has to come second. They are 24 x 20 source
    // pixels, or 48 x 40 panel pixels at the whole capture's scale of 2, wide enough for a sample
    // 10 pixels from the edges to stay clear of their borders.
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 24; ++x) {
            putPixel(image, x, y, 255, 0, 0);
            putPixel(image, x, kSourceHeight - 1 - y, 0, 0, 255);
        }
    }
    return std::make_shared<const PixelBuffer>(std::move(image));
}

// One flat colour makes the expected result of an overlay easy to work out: wherever the picture
// shows, the colour below is 128 on each channel, whatever source pixel the transform picks there.
SharedPixelBuffer greySource() {
    PixelBuffer image = PixelBuffer::make(kSourceWidth, kSourceHeight);
    for (int y = 0; y < kSourceHeight; ++y) {
        for (int x = 0; x < kSourceWidth; ++x) putPixel(image, x, y, 128, 128, 128);
    }
    return std::make_shared<const PixelBuffer>(std::move(image));
}

// The stage's parameter block for a visible source rectangle, as the stage
// controller builds it, with texSize in texture pixels as the canvas sets it.
StageUniforms uniformsFor(const Rect& visibleSourceGlobal, VisionFilterMode filter, bool regionLock = false,
                          StageScalingMode scaling = StageScalingMode::smooth) {
    StageTransformSnapshot snapshot;
    snapshot.active = true;
    snapshot.isRegionLock = regionLock;
    snapshot.captureRect = kCaptureRect;
    snapshot.visibleSourceRect = visibleSourceGlobal;
    snapshot.screenGlobalRect = kPanelGlobal;
    // Placement comes from the same function for the whole table of cases. A 120 x 40 source fits
    // the 320 x 240 panel at min(320 / 120, 240 / 40) = 2.67, so the width decides and the
    // remaining height becomes bars.
    const auto placed = StageTransform::computeDstAndScale(visibleSourceGlobal, kPanelGlobal);
    snapshot.destinationRect = placed.dst;
    snapshot.effectiveScale = placed.scale;
    StageUniforms u = StageTransform::buildUniforms(snapshot, filter, scaling);
    // This must match the size of the frame that is submitted with the block. Both source builders
    // in this file make 160 x 120 images, so the constants serve for either.
    u.texSize = {static_cast<float>(kSourceWidth), static_cast<float>(kSourceHeight)};
    return u;
}

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// A root screenshot of the panel's area, BGRX rows top to bottom.
class Shot {
public:
    // Sends the request and waits for its reply, so the picture is of the moment of construction.
    // Taking it from the root window gives what is visible on the screen, with other windows
    // included, and not what a panel believes it has drawn. The plane mask ~0u asks for all bits
    // of the pixels.
    Shot(xcb_connection_t* c, xcb_window_t root, int x, int y, int width, int height) : width_(width) {
        reply_ = x11::fetchReply(c, xcb_get_image_reply,
                                 xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, static_cast<std::int16_t>(x),
                                               static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                                               static_cast<std::uint16_t>(height), ~0u));
    }
    // The reply is null when the server refused the request; eventuallyMatches counts that as not
    // matching yet and tries again.
    bool ok() const { return reply_ != nullptr; }
    // Coordinates are relative to the shot's own corner, not to the root. Rows are taken as width_
    // pixels of 4 bytes without padding, so in a 320-wide shot (10, 5) starts at byte (5 * 320 +
    // 10) * 4 = 6440. There is no range check.
    Rgb at(int x, int y) const {
        const std::uint8_t* p = xcb_get_image_data(reply_.get()) + (static_cast<std::size_t>(y) * width_ + x) * 4;
        return {p[2], p[1], p[0]};
    }

private:
    XReply<xcb_get_image_reply_t> reply_;
    int width_ = 0;
};

struct Difference {
    int largest = 0;
    int count = 0;  // pixels beyond the tolerance
    int x = 0;
    int y = 0;
    Rgb seen;
    Rgb wanted;
};

std::ostream& operator<<(std::ostream& out, const Difference& d) {
    return out << d.count << " pixels off by more than " << kTolerance << "; worst " << d.largest << " at (" << d.x
               << ", " << d.y << "): saw " << d.seen << ", wanted " << d.wanted;
}

// Walks the size of the expected image, so the shot must be at least that large. A pixel's
// difference is its worst channel, which keeps an error in one channel from being averaged away by
// two good ones.
Difference compare(const Shot& shot, const PixelBuffer& expected) {
    Difference d;
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            const std::uint8_t* e = expected.row(y) + x * 4;
            const Rgb wanted{e[2], e[1], e[0]};
            const Rgb seen = shot.at(x, y);
            const int diff =
                std::max({std::abs(seen.r - wanted.r), std::abs(seen.g - wanted.g), std::abs(seen.b - wanted.b)});
            if (diff > kTolerance) ++d.count;
            // The assignment replaces the whole struct, so the running count is passed through to
            // survive it. Differences within the tolerance are recorded as the largest too,
            // without being counted, and the strict comparison keeps the first of several equally
            // bad pixels.
            if (diff > d.largest) d = {diff, d.count, x, y, seen, wanted};
        }
    }
    return d;
}

bool near(const Rgb& a, const Rgb& b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// A colour drawn with straight alpha over an opaque one, in 0..255.
Rgb over(const RGBAColor& top, const Rgb& below) {
    // The top colour is in 0..1 and the lower one in 0..255, so only the first is multiplied by
    // 255. A channel of 1.0 at alpha 0.5 over 128 gives 127.5 + 64 = 191.5, rounded to 192. As the
    // result is opaque again, calls can be nested for overlays lying on overlays.
    auto mix = [&](double c, int b) { return static_cast<int>(std::lround(c * 255.0 * top.alpha + b * (1 - top.alpha))); };
    return {mix(top.red, below.r), mix(top.green, below.g), mix(top.blue, below.b)};
}

// One X session for the suite, and per test the main connection, the screen
// list and a panel factory as the application has them.
class StagePresentationTest : public ::testing::Test {
protected:
    // The parameterized fixtures below inherit this function, and googletest runs it once for each
    // of those suites as well, so sessions follow one another and are not shared between suites.
    // The variable is set with overwrite on, so a value from the caller's environment does not
    // change which backend is tested.
    static void SetUpTestSuite() {
        // These tests are about the OpenGL backend, which a software driver
        // would otherwise leave to the CPU executor.
        setenv("VISTREL_STAGE_BACKEND", "gl", 1);
        session_ = new XTestSession(XTestSession::Options{});
    }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(session_->isRunning()) << session_->error();
        // The test looks at the server through its own connection, separate from the one the
        // panels use. It therefore sees what another program would see, but requests on the two
        // connections have no fixed order between them; that is what syncBackend and the waiting
        // helpers are for.
        display_ = std::make_unique<TestDisplay>(session_->display());
        ASSERT_TRUE(display_->isConnected());
        connection_ = x11::XConnection::open(session_->display());
        ASSERT_TRUE(connection_);
        // The order follows the dependencies: probing needs the connection, the screen list needs
        // both, and the factory needs the connection and the screen list. A failed assertion here
        // skips the test body, but TearDown still runs and has to cope with empty lists and a null
        // factory.
        capabilities_ = x11::X11Capabilities::probe(*connection_);
        screens_ = std::make_unique<x11::X11Screens>(*connection_, capabilities_);
        factory_ = std::make_unique<x11::X11StagePanelFactory>(
            *connection_, *screens_, x11::X11StagePanelFactory::Options{session_->display()});
        factory_->setDrawnCursor(&cursor_);
        // bottomLeftOf has the height 1080 written in, so on another screen height the panels
        // would land elsewhere and the screenshots would miss them. This stops the test early with
        // a clear reason instead.
        ASSERT_EQ(DesktopCoords::primaryScreenHeight(*screens_), 1080.0);
    }

    void TearDown() override {
        // A draw still running would hand its first-frame callback to this
        // fixture's queue after the fixture is gone.
        for (auto& view : views_) view->renderQueue().waitUntilIdle();
        // The canvases go first, then the panels leave the stack and are destroyed, and the
        // factory goes last. The list of panels may already be empty here, as one test clears it
        // itself.
        for (auto& view : views_) view.reset();
        for (auto& panel : panels_) panel->orderOut();
        panels_.clear();
        factory_.reset();
        // The window stack is shared by the tests in this process, so an entry left behind would
        // disturb the stacking of whichever test runs next. Checking here puts the failure on the
        // test that caused it.
        EXPECT_TRUE(x11::X11WindowStack::shared().windowsBottomToTop().empty()) << "a panel was left stacked";
    }

    static Rect bottomLeftOf(const Rect& topLeft) { return DesktopCoords::globalRectFromBottomLeft(topLeft, 1080.0); }

    // The fixture keeps ownership and hands out a reference. That reference survives further
    // calls, because a growing vector moves the unique_ptrs and not the panels, but it ends when
    // panels_ is cleared.
    X11StagePanel& makePanel(StagePanelKind kind, const Rect& topLeft = kPanelGlobal) {
        panels_.push_back(factory_->makePanel(kind, bottomLeftOf(topLeft)));
        return static_cast<X11StagePanel&>(*panels_.back());
    }

    // A stage panel at alpha 0 with a canvas over it, as a session starts.
    struct Stage {
        // Not owned: panels_ holds the panel. The backend and the view are shared, so they can
        // still be used after the panel is gone, whereas this pointer must not be.
        X11StagePanel* panel = nullptr;
        std::shared_ptr<X11GlCanvasBackend> backend;
        std::shared_ptr<StageCanvasView> view;
    };
    Stage startStage() {
        Stage stage;
        stage.panel = &makePanel(StagePanelKind::stage);
        // The alpha has to be 0 before the panel is ordered front, or the window could be mapped
        // with no picture in it. The callback in submit raises it later.
        stage.panel->setAlpha(0.0);
        // The cast yields null if the factory chose a different kind of backend, and the check
        // below then says so. It is an EXPECT because a googletest ASSERT needs a function that
        // returns void.
        stage.backend = std::dynamic_pointer_cast<X11GlCanvasBackend>(stage.panel->makeCanvasBackend());
        EXPECT_TRUE(stage.backend && stage.backend->isReady())
            << (stage.backend ? stage.backend->failure() : "no backend");
        stage.view = StageCanvasView::make({kPanelWidth, kPanelHeight}, stage.backend, queue_, 1.0);
        stage.view->updateBorder(false);  // the chrome is tested on its own
        stage.panel->orderFrontRegardless();
        views_.push_back(stage.view);
        return stage;
    }
    // Submits a frame; like the controller, the first presented frame brings
    // the panel's alpha to 1.
    void submit(Stage& stage, SharedPixelBuffer frame, const StageUniforms& uniforms) {
        // The callback captures the panel pointer by value, not the Stage, which is often a local
        // that may have gone when the callback runs. The panel itself must still exist then. The
        // callback comes through queue_, so the panel does not appear until the test runs that
        // queue with one of its waiting helpers.
        X11StagePanel* panel = stage.panel;
        stage.view->submitPixelBuffer(std::move(frame), uniforms, [panel] {
            if (panel->alpha() < 0.99) panel->setAlpha(1.0);
        });
    }

    // The panels' requests go over the backend's own connection: a round
    // trip there makes sure the server has them before the test looks.
    void syncBackend() {
        // The server handles one client's requests in order, so once this reply arrives the
        // earlier requests sent on connection_ have been carried out and a query through display_
        // sees their effect. The focus itself is of no interest; it is just a small request that
        // has a reply.
        x11::fetchReply(connection_->get(), xcb_get_input_focus_reply, xcb_get_input_focus(connection_->get()));
    }

    Shot shotOfPanel() {
        return Shot(display_->get(), display_->root(), kPanelX, kPanelY, kPanelWidth, kPanelHeight);
    }

    // The screen catches up with a present a moment after the swap returns:
    // look again until the picture matches or the time is up.
    Difference eventuallyMatches(const PixelBuffer& expected, double seconds = 5.0) {
        Difference last;
        // The condition is tested while the main queue is being run, which also lets first-frame
        // callbacks and redraws happen. A plain sleep would leave the panel hidden. The last
        // comparison is kept so that a timeout can report how far off the picture was.
        queue_.runUntil(
            [&] {
                Shot shot = shotOfPanel();
                if (!shot.ok()) return false;
                last = compare(shot, expected);
                return last.count == 0;
            },
            seconds);
        return last;
    }
    bool eventuallyShows(int x, int y, const Rgb& colour, int tolerance, double seconds = 5.0) {
        return queue_.runUntil([&] { return near(shotOfPanel().at(x, y), colour, tolerance); }, seconds);
    }

    // A failed query, for instance for a window that no longer exists, reads as unmapped. Tests
    // that expect a visible window therefore ask for VIEWABLE explicitly.
    std::uint8_t mapState(xcb_window_t window) {
        auto reply = x11::fetchReply(display_->get(), xcb_get_window_attributes_reply,
                                     xcb_get_window_attributes(display_->get(), window));
        return reply ? reply->map_state : static_cast<std::uint8_t>(XCB_MAP_STATE_UNMAPPED);
    }

    // Root's children, bottom to top.
    std::vector<xcb_window_t> stacking() {
        auto tree = x11::fetchReply(display_->get(), xcb_query_tree_reply, xcb_query_tree(display_->get(), display_->root()));
        if (!tree) return {};
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        // The braces pick the vector's constructor from two pointers, which copies the ids. The
        // copy is needed because the list lies inside the reply, and that is freed when the
        // function returns.
        return {children, children + xcb_query_tree_children_length(tree.get())};
    }
    // Higher means nearer to the viewer. A window that is not a child of root gives -1 and so
    // ranks below those that are. Each call asks the server afresh, so two indices in one
    // comparison come from two moments; where the order may still be changing, the comparison is
    // repeated until it holds.
    long stackIndex(xcb_window_t window) {
        const auto order = stacking();
        auto it = std::find(order.begin(), order.end(), window);
        return it == order.end() ? -1 : it - order.begin();
    }

    // A window of another program, made on the test's own connection.
    xcb_window_t foreignWindow(const Rect& rootRect, std::uint32_t eventMask, bool noCaptureMark = false) {
        xcb_connection_t* c = display_->get();
        const xcb_window_t w = xcb_generate_id(c);
        // X reads these values in the order of the mask bits, from the lowest up: background
        // pixel, override-redirect, event mask. Override-redirect keeps the window manager from
        // framing or moving the window, so its root rectangle stays as given.
        const std::uint32_t values[] = {0x336699, 1, eventMask};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, display_->root(), static_cast<std::int16_t>(rootRect.minX()),
                          static_cast<std::int16_t>(rootRect.minY()), static_cast<std::uint16_t>(rootRect.width()),
                          static_cast<std::uint16_t>(rootRect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK,
                          values);
        // The mark goes on before the window is mapped, so that whoever reacts to the map already
        // finds it there.
        if (noCaptureMark) {
            const std::uint32_t one = 1;
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, display_->atom(kNoCaptureAtomName),
                                XCB_ATOM_CARDINAL, 32, 1, &one);
        }
        xcb_map_window(c, w);
        display_->sync();
        foreign_.push_back(w);
        return w;
    }
    // TearDown does not call this. A test that makes foreign windows calls it at its end, and a
    // window that was also put on the shared stack has to be hidden there first.
    void destroyForeignWindows() {
        for (auto w : foreign_) xcb_destroy_window(display_->get(), w);
        foreign_.clear();
        display_->sync();
    }

    // A click of the first button at a root point, through XTest.
    void clickAt(int x, int y) {
        xcb_connection_t* c = display_->get();
        // The pointer is moved first because XTest button events happen wherever the pointer is;
        // the detail 0 makes the motion absolute. Going through XTest matters: the server picks
        // the receiving window as for a real mouse, whereas an event sent to a window directly
        // would not test click-through. The release ends the press's implicit grab.
        xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, display_->root(), static_cast<std::int16_t>(x),
                            static_cast<std::int16_t>(y), 0);
        xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        display_->sync();
    }
    // Whether a button press reached the window within the time.
    bool pressReaches(xcb_window_t window, double seconds) {
        bool pressed = false;
        queue_.runUntil(
            [&] {
                // Polling does not block, so the queue keeps running between looks. The loop
                // empties the connection's event queue and drops events of other kinds, and
                // wrapping the raw pointer frees each one. The mask 0x7F removes the bit that
                // marks sent events from the type.
                while (auto* raw = xcb_poll_for_event(display_->get())) {
                    XReply<xcb_generic_event_t> event(raw);
                    if ((event->response_type & 0x7F) == XCB_BUTTON_PRESS &&
                        reinterpret_cast<xcb_button_press_event_t*>(event.get())->event == window) {
                        pressed = true;
                    }
                }
                return pressed;
            },
            seconds);
        return pressed;
    }

    // Null between suites: each suite's setup fills it and its teardown deletes it again. Since
    // the suites run one after another, the fixtures that derive from this one can share the
    // variable.
    inline static XTestSession* session_ = nullptr;
    // Declared first so that it is destroyed last. The canvases hold on to this queue, and members
    // go in reverse order of declaration.
    ThreadMainQueue queue_;
    std::unique_ptr<TestDisplay> display_;
    std::unique_ptr<x11::XConnection> connection_;
    x11::X11Capabilities capabilities_;
    std::unique_ptr<x11::X11Screens> screens_;
    // The factory is given a pointer to this object, so it stands before the factory and outlives
    // it.
    X11DrawnCursor cursor_;
    std::unique_ptr<x11::X11StagePanelFactory> factory_;
    std::vector<std::unique_ptr<StagePanel>> panels_;
    std::vector<std::shared_ptr<StageCanvasView>> views_;
    std::vector<xcb_window_t> foreign_;
};

// ---- The picture --------------------------------------------------------------

struct PictureCase {
    // Also becomes part of the test's name through the lambda at the instantiation, so it must be
    // unique in the table and consist of letters, digits and underscores.
    const char* name;
    Rect visibleSourceGlobal;
    VisionFilterMode filter = VisionFilterMode::normal;
    bool regionLock = false;
    StageScalingMode scaling = StageScalingMode::smooth;
};

std::ostream& operator<<(std::ostream& out, const PictureCase& c) { return out << c.name; }

class StagePicture : public StagePresentationTest, public ::testing::WithParamInterface<PictureCase> {};

// Every stage pixel s shows the source at f(s): the screen must equal the
// CPU reference of the stage program for the same uniforms.
TEST_P(StagePicture, ScreenShowsTheSourceThroughTheTransform) {
    const PictureCase& c = GetParam();
    Stage stage = startStage();
    const auto source = testSource();
    const StageUniforms uniforms = uniformsFor(c.visibleSourceGlobal, c.filter, c.regionLock, c.scaling);
    // Passing the source copies the shared pointer, not the pixels, so the screen and the
    // reference below work from the very same image and uniforms.
    submit(stage, source, uniforms);
    const PixelBuffer expected = StageReference::render(*source, uniforms, kPanelWidth, kPanelHeight);
    const Difference d = eventuallyMatches(expected);
    EXPECT_EQ(d.count, 0) << d;
}

const Rect kWholeCapture = kCaptureRect;
INSTANTIATE_TEST_SUITE_P(
    ZoomPanRegionAndFilters, StagePicture,
    ::testing::Values(
        PictureCase{"whole_capture_at_2x", kWholeCapture},
        PictureCase{"zoom_1_5_centred", {500 + 26.67, 300 + 20, 106.67, 80}},
        PictureCase{"zoom_2_panned_to_the_top_left", {500, 300, 80, 60}},
        PictureCase{"zoom_2_panned_to_the_bottom_right", {580, 360, 80, 60}},
        PictureCase{"zoom_4_sharpened", {530, 320, 40, 30}},
        PictureCase{"region_lock_wide_bars_above_and_below", {510, 320, 120, 40}, VisionFilterMode::normal, true},
        PictureCase{"region_lock_tall_bars_left_and_right", {600, 300, 30, 120}, VisionFilterMode::normal, true},
        PictureCase{"smart_invert", {500, 300, 80, 60}, VisionFilterMode::smartInvert},
        PictureCase{"yellow_on_black", {500, 300, 80, 60}, VisionFilterMode::yellowOnBlack},
        PictureCase{"amber_night", {500, 300, 80, 60}, VisionFilterMode::amberNight},
        PictureCase{"grayscale", {500, 300, 80, 60}, VisionFilterMode::grayscale},
        PictureCase{"pixels_at_4x", {530, 320, 40, 30}, VisionFilterMode::normal, false, StageScalingMode::pixels},
        PictureCase{"edges_at_4x", {530, 320, 40, 30}, VisionFilterMode::normal, false, StageScalingMode::edges},
        PictureCase{"edges_letter_boxed_yellow_on_black", {510, 320, 120, 40}, VisionFilterMode::yellowOnBlack, true,
                    StageScalingMode::edges}),
    [](const auto& info) { return std::string(info.param.name); });

// Spelled out, because a byte-order or orientation slip in both the
// backend and the reference would still agree with each other.
TEST_F(StagePresentationTest, RedStaysTopLeftAndBlueBottomLeft) {
    Stage stage = startStage();
    // At scale 2 the two sampled pixels (10, 10) and (10, 230) lie over source pixels (5, 5) and
    // (5, 115). The first is in the red patch and the second in the blue one, which covers rows
    // 100 to 119.
    submit(stage, testSource(), uniformsFor(kWholeCapture, VisionFilterMode::normal));
    EXPECT_TRUE(eventuallyShows(10, 10, {255, 0, 0}, kTolerance)) << shotOfPanel().at(10, 10);
    EXPECT_TRUE(eventuallyShows(10, kPanelHeight - 10, {0, 0, 255}, kTolerance))
        << shotOfPanel().at(10, kPanelHeight - 10);
}

TEST_F(StagePresentationTest, LetterBoxBarsHaveTheLetterBoxColour) {
    Stage stage = startStage();
    // 120 x 40 on 320 x 240: scaled 8/3, 106.7 high, bars of about 67 above and below.
    const auto source = testSource();
    const StageUniforms uniforms = uniformsFor({510, 320, 120, 40}, VisionFilterMode::normal, true);
    submit(stage, source, uniforms);
    // The window's own background has the same colour: wait for the picture first.
    const Difference d = eventuallyMatches(StageReference::render(*source, uniforms, kPanelWidth, kPanelHeight));
    ASSERT_EQ(d.count, 0) << d;
    const Rgb letterBox{8, 10, 18};
    // The picture starts at (240 - 106.67) / 2 = 66.67, so rows 5 and 62 are in the upper bar, row
    // 70 is already picture and row 235 is in the lower bar. Testing close to both sides of the
    // edge also catches a picture that is slightly shifted or scaled.
    EXPECT_TRUE(near(shotOfPanel().at(160, 5), letterBox, 1)) << shotOfPanel().at(160, 5);
    EXPECT_TRUE(near(shotOfPanel().at(160, 62), letterBox, 1)) << shotOfPanel().at(160, 62);
    EXPECT_FALSE(near(shotOfPanel().at(160, 70), letterBox, 10)) << shotOfPanel().at(160, 70);
    EXPECT_TRUE(near(shotOfPanel().at(160, kPanelHeight - 5), letterBox, 1));
}

// ---- Showing and hiding ------------------------------------------------------

TEST_F(StagePresentationTest, PanelStaysUnmappedUntilItsFirstFrameIsPresented) {
    Stage stage = startStage();
    const xcb_window_t window = stage.panel->window();
    // Gives a wrong early map time to happen; checking at once could pass before it did.
    queue_.runFor(0.2);
    EXPECT_EQ(mapState(window), XCB_MAP_STATE_UNMAPPED) << "ordered front at alpha 0";
    // isOnScreen tells whether the panel has been ordered front, not whether its window is mapped.
    // The two differ for as long as the alpha is 0.
    EXPECT_TRUE(stage.panel->isOnScreen());

    const auto source = testSource();
    const StageUniforms uniforms = uniformsFor(kWholeCapture, VisionFilterMode::normal);
    submit(stage, source, uniforms);
    ASSERT_TRUE(queue_.runUntil([&] { return mapState(window) == XCB_MAP_STATE_VIEWABLE; }, 5.0));
    // The first present went to an unmapped window; the map's Expose brings
    // a redraw, so the picture is there without another frame.
    const Difference d = eventuallyMatches(StageReference::render(*source, uniforms, kPanelWidth, kPanelHeight));
    EXPECT_EQ(d.count, 0) << d;

    stage.panel->orderOut();
    EXPECT_EQ(mapState(window), XCB_MAP_STATE_UNMAPPED);
    EXPECT_FALSE(stage.panel->isOnScreen());
    // The alpha is put back by hand because hiding the panel does not stand for a new session:
    // without this it would still be 1 from the first frame, and ordering front would show the old
    // picture.
    stage.panel->setAlpha(0.0);
    stage.panel->orderFrontRegardless();
    EXPECT_EQ(mapState(window), XCB_MAP_STATE_UNMAPPED) << "alpha 0 again: still hidden";
}

TEST_F(StagePresentationTest, PanelsCarryTheMarksOfVistrelsWindows) {
    for (auto kind : {StagePanelKind::stage, StagePanelKind::beacon, StagePanelKind::cornerPill}) {
        const xcb_window_t window = makePanel(kind).window();
        // The window was created on the other connection. Without this round trip the queries
        // below could reach the server before the window or its properties exist.
        syncBackend();
        xcb_connection_t* c = display_->get();
        // Reads up to 64 units of four bytes without deleting the property. A property that is not
        // set still gives a reply, with the type NONE, which is why the mark's type is tested as
        // well as the pointer.
        auto property = [&](xcb_atom_t name) {
            return x11::fetchReply(c, xcb_get_property_reply,
                                   xcb_get_property(c, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 64));
        };
        auto wmClass = property(XCB_ATOM_WM_CLASS);
        ASSERT_TRUE(wmClass);
        const std::string classes(static_cast<const char*>(xcb_get_property_value(wmClass.get())),
                                  xcb_get_property_value_length(wmClass.get()));
        // WM_CLASS holds two strings, instance and class, each ended by a zero byte: 8 + 8 = 16
        // bytes. The length is spelled out because a string built from the literal alone would
        // stop at the first zero.
        EXPECT_EQ(classes, std::string("vistrel\0Vistrel\0", 16));
        auto mark = property(display_->atom(kNoCaptureAtomName));
        EXPECT_TRUE(mark && mark->type != XCB_ATOM_NONE);
        auto bypass = property(display_->atom("_NET_WM_BYPASS_COMPOSITOR"));
        ASSERT_TRUE(bypass && xcb_get_property_value_length(bypass.get()) == 4);
        // Under openbox a compositor may unredirect the panels; under xfwm4
        // they ask it never to (the desktop tests check that).
        EXPECT_EQ(*static_cast<const std::uint32_t*>(xcb_get_property_value(bypass.get())), 1u);
        auto attributes = x11::fetchReply(c, xcb_get_window_attributes_reply, xcb_get_window_attributes(c, window));
        ASSERT_TRUE(attributes);
        EXPECT_TRUE(attributes->override_redirect);
    }
}

// ---- Input and stacking ------------------------------------------------------

struct InputCase {
    const char* name;
    StagePanelKind kind;
    bool clickReachesTheWindowBelow;
};

class PanelInput : public StagePresentationTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(PanelInput, ClickGoesThroughOnlyWhereThePanelIgnoresTheMouse) {
    const InputCase& c = GetParam();
    // The window lies wholly inside the panel's area, and the click at (150, 100) falls in both,
    // so the panel alone decides who gets it.
    const xcb_window_t below = foreignWindow({130, 90, 100, 80}, XCB_EVENT_MASK_BUTTON_PRESS);
    X11StagePanel& panel = makePanel(c.kind);
    panel.orderFrontRegardless();
    // The panel has to be on top before the click. Otherwise the window below would receive it for
    // the wrong reason, and the click-through cases would prove nothing.
    ASSERT_TRUE(queue_.runUntil([&] { return stackIndex(panel.window()) > stackIndex(below); }, 5.0));
    clickAt(150, 100);
    // A press that should arrive ends the wait as soon as it is seen, so 5 seconds is just a limit
    // for slow machines. A press that should not arrive costs the full time, hence the shorter
    // 0.5.
    EXPECT_EQ(pressReaches(below, c.clickReachesTheWindowBelow ? 5.0 : 0.5), c.clickReachesTheWindowBelow);
    destroyForeignWindows();
}

INSTANTIATE_TEST_SUITE_P(Kinds, PanelInput,
                         ::testing::Values(InputCase{"stage", StagePanelKind::stage, true},
                                           InputCase{"beacon", StagePanelKind::beacon, true},
                                           InputCase{"corner_pill_takes_the_click", StagePanelKind::cornerPill, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StagePresentationTest, LevelsStackInOrderWhicheverIsShownLast) {
    X11StagePanel& pill = makePanel(StagePanelKind::cornerPill, {300, 60, 100, 30});
    X11StagePanel& stage = makePanel(StagePanelKind::stage);
    X11StagePanel& beacon = makePanel(StagePanelKind::beacon);
    // A toast made by another toolkit joins through the shared stack.
    const xcb_window_t toast = foreignWindow({120, 80, 50, 20}, 0);
    x11::X11WindowStack::shared().show(connection_->get(), toast, StageWindowLevel::hud);
    // The windows are shown nearly in the reverse of the order expected: the toast and the pill
    // come first yet must end on top. Stacking by the latest show alone would fail here. The
    // result from bottom to top is stage, beacon, pill, toast.
    pill.orderFrontRegardless();
    stage.orderFrontRegardless();
    beacon.orderFrontRegardless();
    syncBackend();
    EXPECT_LT(stackIndex(stage.window()), stackIndex(pill.window()));
    EXPECT_LT(stackIndex(beacon.window()), stackIndex(pill.window()));
    EXPECT_LT(stackIndex(stage.window()), stackIndex(beacon.window())) << "same level: the one shown last on top";
    EXPECT_LT(stackIndex(pill.window()), stackIndex(toast));
    // The stack does not give up the toast by itself. It must be taken off before its window is
    // destroyed, and TearDown expects the stack to be empty.
    x11::X11WindowStack::shared().hide(toast);
    destroyForeignWindows();
}

TEST_F(StagePresentationTest, ReRaisedWhenAnotherWindowMapsAboveButNotOverTheCompanion) {
    ASSERT_NE(factory_->watcher(), nullptr);
    X11StagePanel& stage = makePanel(StagePanelKind::stage);
    stage.orderFrontRegardless();
    const int restacksBefore = factory_->watcher()->restackCount();

    const xcb_window_t intruder = foreignWindow({150, 100, 60, 40}, 0);
    // The watcher counts a re-raise once its request is out, so wait for the
    // count as well as the order: on a slow machine one can be seen first.
    EXPECT_TRUE(queue_.runUntil(
        [&] {
            return stackIndex(stage.window()) > stackIndex(intruder) &&
                   factory_->watcher()->restackCount() > restacksBefore;
        },
        5.0))
        << "the stage stays above a window mapped after it";

    // Read again after the wait, since one intruder may lead to more than one re-raise. The
    // companion's part of the test then starts from the settled number.
    const int restacksAfterIntruder = factory_->watcher()->restackCount();
    EXPECT_GT(restacksAfterIntruder, restacksBefore);
    const xcb_window_t companion = foreignWindow({160, 110, 60, 40}, 0, /*noCaptureMark=*/true);
    // A newly mapped window starts on top, so the order below would hold at once even with a
    // faulty watcher. The pause gives the watcher time to react, and the unchanged count shows
    // that it chose not to.
    queue_.runFor(0.3);
    EXPECT_GT(stackIndex(companion), stackIndex(stage.window())) << "marked windows stay above the stage";
    EXPECT_EQ(factory_->watcher()->restackCount(), restacksAfterIntruder);
    destroyForeignWindows();
}

// ---- Overlays and the drawn cursor ---------------------------------------------

const Rgb kGrey{128, 128, 128};

TEST_F(StagePresentationTest, OverlaysAppearAtTheirPlaces) {
    Stage stage = startStage();
    stage.view->updateBorder(true);
    submit(stage, greySource(), uniformsFor(kWholeCapture, VisionFilterMode::normal));
    // Waits for the plain picture first, at a point clear of the border, so that later failures
    // concern the overlays and not a missing frame.
    ASSERT_TRUE(eventuallyShows(160, 200, kGrey, kTolerance));

    // The border: 3 pixels along every edge.
    const Rgb border = over(StageOverlays::Border{}.stroke, kGrey);
    // Column 1 is within the 3-pixel border (0 to 2), and row 4 further down is just past it. Only
    // the first look waits: the other edges come in the same presented frame.
    EXPECT_TRUE(eventuallyShows(1, 100, border, kTolerance)) << shotOfPanel().at(1, 100);
    EXPECT_TRUE(near(shotOfPanel().at(kPanelWidth - 2, 100), border, kTolerance));
    EXPECT_TRUE(near(shotOfPanel().at(100, 1), border, kTolerance));
    EXPECT_TRUE(near(shotOfPanel().at(100, 4), kGrey, kTolerance)) << "inside the border";

    // Halo and rail around the pointer at view point (160, 120) (bottom-left, y up):
    // the window pixel (160, 120).
    stage.view->updateCursorOverlay({160, 120}, {.showHalo = true, .showRail = true});
    // Colours are taken from the default overlay values, so changing a default does not break the
    // test. The positions are written as numbers, so changing the layout does.
    const StageOverlays::Rail rail;
    const Rgb railInside = over(rail.background, kGrey);
    EXPECT_TRUE(eventuallyShows(40, 110, railInside, kTolerance)) << shotOfPanel().at(40, 110);
    EXPECT_TRUE(near(shotOfPanel().at(40, 96), over(rail.border, railInside), 12)) << shotOfPanel().at(40, 96);
    EXPECT_TRUE(near(shotOfPanel().at(40, 90), kGrey, kTolerance)) << "above the rail";
    // The ring passes 26 pixels above the pointer, at row 94, and has ended by row 80. Its colour
    // is judged by wide limits, which the grey of 128 misses on both channels, as red must exceed
    // 200 and blue stay under 90.
    const Rgb ring = shotOfPanel().at(160, 120 - 26);
    EXPECT_GT(ring.r, 200) << ring;
    EXPECT_LT(ring.b, 90) << ring;
    EXPECT_TRUE(near(shotOfPanel().at(160, 120 - 40), kGrey, kTolerance)) << "outside the halo";

    // The caption: a 92-point banner (more than 75 characters), 28 points
    // above the bottom edge, centred, 240 wide on this 320-point view.
    stage.view->setCaptionBanner(
        std::string("Read-only zoom: the X server lacks XInputExtension 2.2 and XTEST, so clicks cannot pass through."));
    const Rgb bannerBackground = over(StageOverlays::Caption{}.background, kGrey);
    // The top is 240 - 28 - 92 = 120, so the banner covers rows 120 to 211 and, centred, columns
    // 40 to 279. The samples at column 48, column 30 and row 230 are inside its left margin, left
    // of it and below it.
    const int bannerTop = kPanelHeight - 28 - 92;
    EXPECT_TRUE(eventuallyShows(48, bannerTop + 46, bannerBackground, kTolerance))
        << shotOfPanel().at(48, bannerTop + 46);
    EXPECT_TRUE(near(shotOfPanel().at(30, bannerTop + 46), kGrey, kTolerance)) << "left of the banner";
    EXPECT_TRUE(near(shotOfPanel().at(160, kPanelHeight - 10), kGrey, kTolerance)) << "below the banner";
    int textPixels = 0;
    // One shot serves the whole count, so the pixels belong to the same moment and the 76 x 204
    // area does not need a request per pixel. Yellowish pixels are counted instead of compared
    // with a picture, because glyph shapes depend on the font and its smoothing.
    const Shot shot = shotOfPanel();
    for (int y = bannerTop + 8; y < bannerTop + 84; ++y) {
        for (int x = 40 + 18; x < 40 + 240 - 18; ++x) {
            const Rgb p = shot.at(x, y);
            if (p.r > 180 && p.g > 160 && p.b < 120) ++textPixels;
        }
    }
    EXPECT_GT(textPixels, 200) << "the caption's yellow text";

    stage.view->hideCaptionBanner();
    EXPECT_TRUE(eventuallyShows(48, bannerTop + 46, kGrey, kTolerance));
}

TEST_F(StagePresentationTest, DrawnCursorFollowsItsRootPositionWithItsHotspot) {
    auto image = std::make_shared<X11DrawnCursor::Image>();
    image->width = 8;
    image->height = 8;
    image->hotspotX = 2;
    image->hotspotY = 2;
    image->serial = 1;
    // One value for each of the 8 x 8 pixels. With full alpha the colour is the same whether or
    // not it is multiplied by alpha.
    image->argb.assign(64, 0xFFFF00FFu);  // opaque magenta
    cursor_.setImage(image);

    Stage stage = startStage();
    submit(stage, greySource(), uniformsFor(kWholeCapture, VisionFilterMode::normal));
    ASSERT_TRUE(eventuallyShows(160, 200, kGrey, kTolerance));
    const Rgb magenta{255, 0, 255};
    const auto presentsBefore = stage.backend->presentCount();
    // The position is in root pixels and names the hotspot. The hotspot (50, 40) within the panel
    // less the offset (2, 2) puts the image at (48, 38) to (55, 45), and the checks take both
    // corner pixels and their diagonal neighbours outside.
    cursor_.setPosition(Point{kPanelX + 50.0, kPanelY + 40.0});
    EXPECT_TRUE(eventuallyShows(48, 38, magenta, kTolerance)) << "top-left of the image, hotspot at (50, 40)";
    EXPECT_TRUE(near(shotOfPanel().at(55, 45), magenta, kTolerance));
    EXPECT_TRUE(near(shotOfPanel().at(47, 37), kGrey, kTolerance));
    EXPECT_TRUE(near(shotOfPanel().at(56, 46), kGrey, kTolerance));
    EXPECT_GT(stage.backend->presentCount(), presentsBefore) << "a cursor move alone redraws";

    cursor_.setPosition(Point{kPanelX + 200.0, kPanelY + 100.0});
    EXPECT_TRUE(eventuallyShows(198, 98, magenta, kTolerance));
    EXPECT_TRUE(near(shotOfPanel().at(48, 38), kGrey, kTolerance)) << "gone from the old place";
    cursor_.setPosition(std::nullopt);
    EXPECT_TRUE(eventuallyShows(198, 98, kGrey, kTolerance)) << "no position, no cursor";
}

TEST_F(StagePresentationTest, BeaconShowsItsOverlaysAndNothingElse) {
    // This window fills exactly the panel's area with a known colour, so whatever the beacon
    // leaves undrawn shows as 0x336699 in the screenshot.
    const xcb_window_t below = foreignWindow({kPanelX, kPanelY, kPanelWidth, kPanelHeight}, 0);
    X11StagePanel& beacon = makePanel(StagePanelKind::beacon);
    auto backend = beacon.makeCanvasBackend();
    auto view = StageCanvasView::make({kPanelWidth, kPanelHeight}, backend, queue_, 1.0);
    // This view is made without startStage, so it is registered by hand for TearDown to wait for
    // its drawing.
    views_.push_back(view);
    view->makeOverlayOnly();
    beacon.orderFrontRegardless();
    view->updateCursorOverlay({160, 120}, {.showHalo = true, .showRail = false});
    ASSERT_GT(stackIndex(beacon.window()), stackIndex(below));

    const Rgb window{0x33, 0x66, 0x99};
    EXPECT_TRUE(queue_.runUntil(
        [&] {
            const Rgb ring = shotOfPanel().at(160, 120 - 26);
            return ring.r > 200 && ring.b < 90;
        },
        5.0))
        << shotOfPanel().at(160, 120 - 26);
    EXPECT_TRUE(near(shotOfPanel().at(20, 20), window, 2)) << "the window below shows around the halo";
    EXPECT_TRUE(near(shotOfPanel().at(300, 220), window, 2));

    view->updateCursorOverlay({160, 120}, {});
    EXPECT_TRUE(eventuallyShows(160, 120 - 26, window, 2)) << "nothing left once both are off";
    destroyForeignWindows();
}

// ---- When to draw ------------------------------------------------------------

TEST_F(StagePresentationTest, DrawsOnlyWhenSomethingChanged) {
    Stage stage = startStage();
    stage.view->updateBorder(true);
    submit(stage, greySource(), uniformsFor(kWholeCapture, VisionFilterMode::normal));
    ASSERT_TRUE(eventuallyShows(160, 200, kGrey, kTolerance));
    queue_.runFor(0.3);  // the map's Expose redraw settles
    const auto settled = stage.backend->presentCount();
    queue_.runFor(0.5);
    EXPECT_EQ(stage.backend->presentCount(), settled) << "an idle stage presents nothing";

    stage.view->updateBorder(true);
    stage.view->updateCursorOverlay({0, 0}, {});
    queue_.runFor(0.3);
    EXPECT_EQ(stage.backend->presentCount(), settled) << "overlays set to what they were already";

    stage.view->updateCursorOverlay({100, 100}, {.showHalo = true, .showRail = false});
    // The count must be seen at exactly one more; a jump of two would miss the condition and time
    // out. The frame below is held to the same rule, and the last pause catches a surplus present
    // that comes late.
    EXPECT_TRUE(queue_.runUntil([&] { return stage.backend->presentCount() == settled + 1; }, 5.0));
    submit(stage, greySource(), uniformsFor(kWholeCapture, VisionFilterMode::grayscale));
    EXPECT_TRUE(queue_.runUntil([&] { return stage.backend->presentCount() == settled + 2; }, 5.0));
    queue_.runFor(0.3);
    EXPECT_EQ(stage.backend->presentCount(), settled + 2);
}

TEST_F(StagePresentationTest, PresentsAtMostSixtyTimesASecond) {
    Stage stage = startStage();
    const auto source = greySource();
    submit(stage, source, uniformsFor(kWholeCapture, VisionFilterMode::normal));
    ASSERT_TRUE(queue_.runUntil([&] { return stage.panel->isMapped(); }, 5.0));
    queue_.runFor(0.2);
    // A new frame as soon as the previous one is drawn, for one second.
    const auto before = stage.backend->presentCount();
    const auto start = std::chrono::steady_clock::now();
    float zoom = 1.0f;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(1)) {
        // The zoom changes with each submission, so no frame equals the one before it and could be
        // left out as unchanged. It climbs in steps of 0.01 and returns to 1 once past 3. The
        // uniform is set directly, as the picture's content does not matter here.
        zoom = zoom > 3.0f ? 1.0f : zoom + 0.01f;
        StageUniforms u = uniformsFor(kWholeCapture, VisionFilterMode::normal);
        u.scaleAndFilter[0] = zoom;
        stage.view->submitPixelBuffer(source, u, nullptr);
        queue_.runFor(0.002);
    }
    const auto presents = stage.backend->presentCount() - before;
    // Two above sixty leaves room for presents that fall on the ends of the measured second. The
    // lower limit guards against the opposite mistake, a limiter that holds back nearly
    // everything.
    EXPECT_LE(presents, 62u);
    EXPECT_GE(presents, 20u) << "a 320 x 240 canvas keeps up with far more than this";
}

// The stage's stop drops the panel before the canvas. A software driver
// renders on threads of its own into buffers made for the window, so the
// window must outlast the draw under way when the panel goes; draws asked
// for afterwards do nothing at all. Each round destroys the panel right
// after a frame went to the render queue, while it is most likely drawing.
TEST_F(StagePresentationTest, PanelDestroyedWhileItsCanvasDrawsOutlastsTheDrawAndDrawsNoMore) {
    const auto source = testSource();
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Stage stage = startStage();
        submit(stage, source, uniformsFor(kWholeCapture, VisionFilterMode::normal));
        // The panel being mapped shows that the first-frame callback has run. It holds the raw
        // panel pointer, so it must be done before the panel is destroyed; the later submissions
        // pass no callback for the same reason.
        ASSERT_TRUE(queue_.runUntil([&] { return stage.panel->isMapped(); }, 5.0));
        // Rounds submit 3 to 10 frames before the panel goes, which shifts the moment of
        // destruction relative to the drawing from round to round.
        for (int i = 0; i < 3 + round; ++i) {
            StageUniforms u = uniformsFor(kWholeCapture, VisionFilterMode::normal);
            u.scaleAndFilter[0] = 1.0f + 0.1f * static_cast<float>(i);
            stage.view->submitPixelBuffer(source, u, nullptr);
            queue_.runFor(0.004);
        }
        stage.view->submitPixelBuffer(source, uniformsFor({500, 300, 80, 60}, VisionFilterMode::normal), nullptr);
        // The queue is not run between the last submission and this line, so that frame is still
        // fresh on the render queue. From here on stage.panel points to nothing valid and is not
        // used again, while the view and the backend live on.
        panels_.clear();
        EXPECT_FALSE(stage.backend->isReady());
        // Can be read at once because destroying the panel has waited for the draw under way. The
        // render queue is emptied before the second reading, so a late present could not slip past
        // the comparison.
        const auto presentsAtClose = stage.backend->presentCount();
        for (int i = 0; i < 5; ++i) {
            stage.view->submitPixelBuffer(source, uniformsFor({500, 300, 80, 60}, VisionFilterMode::normal),
                                          nullptr);
            queue_.runFor(0.02);
        }
        stage.view->renderQueue().waitUntilIdle();
        EXPECT_EQ(stage.backend->presentCount(), presentsAtClose) << "a draw went to a window that is gone";
    }
    // The session goes on: a new stage panel draws as before.
    Stage next = startStage();
    submit(next, source, uniformsFor(kWholeCapture, VisionFilterMode::normal));
    const Difference d = eventuallyMatches(StageReference::render(
        *source, uniformsFor(kWholeCapture, VisionFilterMode::normal), kPanelWidth, kPanelHeight));
    EXPECT_EQ(d.count, 0) << d;
}

// ---- Without a way to draw ---------------------------------------------------

TEST_F(StagePresentationTest, BackendWithoutEglIsNotReadyAndNeverShowsTheStage) {
    struct Case {
        const char* name;
        std::string display;
        std::uint32_t visual;
    };
    X11StagePanel& panel = makePanel(StagePanelKind::stage);
    const Case cases[] = {
        {"no display connection", ":65000", connection_->screen().root_visual},
        {"no configuration for the visual", session_->display(), 0xFFFFFFu},
    };
    // Both backends are built directly on the panel's window, bypassing the factory, so that the
    // display name or the visual can be wrong on purpose. Creation still returns an object; the
    // failure shows in isReady and in the text of failure.
    for (const Case& c : cases) {
        X11GlCanvasBackend::Options options;
        options.displayName = c.display;
        options.window = panel.window();
        options.visual = c.visual;
        auto backend = X11GlCanvasBackend::create(options);
        ASSERT_TRUE(backend) << c.name;
        EXPECT_FALSE(backend->isReady()) << c.name;
        EXPECT_FALSE(backend->failure().empty()) << c.name;

        panel.setAlpha(0.0);
        panel.orderFrontRegardless();
        auto view = StageCanvasView::make({kPanelWidth, kPanelHeight}, backend, queue_, 1.0);
        bool firstFrame = false;
        view->submitPixelBuffer(greySource(), uniformsFor(kWholeCapture, VisionFilterMode::normal),
                                [&] { firstFrame = true; });
        queue_.runFor(0.3);
        EXPECT_FALSE(firstFrame) << c.name;
        EXPECT_EQ(backend->presentCount(), 0u) << c.name;
        EXPECT_EQ(mapState(panel.window()), XCB_MAP_STATE_UNMAPPED) << c.name;
        panel.orderOut();
    }
    // The pill has no canvas at all.
    auto pillBackend = makePanel(StagePanelKind::cornerPill).makeCanvasBackend();
    // The pill also gets an object and not null, so callers need just one test, isReady, to learn
    // that they cannot draw.
    ASSERT_TRUE(pillBackend);
    EXPECT_FALSE(pillBackend->isReady());
}

TEST_F(StagePresentationTest, CornerPillHookReceivesTheWindowToFill) {
    xcb_window_t given = XCB_WINDOW_NONE;
    Size givenSize;
    // The hook is set before the pill is made, because it is called while the panel is being
    // created: its results are read without running the queue. It refers to locals of this test
    // and so must not be called after the body ends.
    factory_->setCornerPillContentHook([&](xcb_window_t window, Size size) {
        given = window;
        givenSize = size;
    });
    X11StagePanel& pill = makePanel(StagePanelKind::cornerPill, {1618, 14, 288, 34});
    syncBackend();
    EXPECT_EQ(given, pill.window());
    EXPECT_EQ(givenSize, (Size{288, 34}));
    EXPECT_EQ(pill.level(), StageWindowLevel::cornerPill);
    auto geometry = x11::fetchReply(display_->get(), xcb_get_geometry_reply,
                                    xcb_get_geometry(display_->get(), pill.window()));
    ASSERT_TRUE(geometry);
    // The frame handed to the factory has y = 1080 - 14 - 34 = 1032, counted from the bottom. The
    // server reports 14 again because the window is a direct child of root, where its position is
    // the root position.
    EXPECT_EQ(geometry->x, 1618);
    EXPECT_EQ(geometry->y, 14) << "bottom-left frame converted to root pixels";
}

}  // namespace
}  // namespace vistrel::testing

/*
 * Runs the capture service against client windows whose pixels are known and compares what it
 * delivers with what those windows drew. A test opens grid windows, starts a stream with startOn()
 * or start(), and waits with framesReach() or settle(); frames arrive on the samples_ queue, where
 * FrameRecorder keeps them under its mutex for the test thread. expectPicture() then compares the
 * centres of grid cells, and forbiddenPixel() searches whole frames for windows that must be left
 * out. Before a recorder is replaced, its stream must be stopped and the queue drained, because
 * both may still refer to it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <unistd.h>
#include <xcb/xcb.h>

#include "GridWindow.hpp"
#include "TestWindow.hpp"
#include "X11SessionFixture.hpp"
#include "client/GridPattern.hpp"
#include "platform/CaptureStream.hpp"
#include "platform/CaptureStreamObserver.hpp"
#include "platform/CaptureSurface.hpp"
#include "platform/SerialQueue.hpp"
#include "x11/PixelBox.hpp"
#include "x11/X11CaptureService.hpp"
#include "x11/X11Screens.hpp"

namespace vistrel::testing {
namespace {

using x11::PixelBox;

// Stand-ins for Vistrel's own windows, each in a colour no grid cell has.
constexpr std::uint32_t kStageColour = 0xFF00FF;
// These values must match the --fill arguments in VistrelWindows. If one changes alone,
// forbiddenPixel() searches for a colour that no window shows and can no longer fail.
constexpr std::uint32_t kToastColour = 0xFFD700;
constexpr std::uint32_t kPillColour = 0x00FFFF;
// A companion application: no mark, left out by its process id.
constexpr std::uint32_t kCompanionColour = 0xFF8000;
// The colours forbiddenPixel() rejects. The occluder's colour is left out on purpose, since that
// window may be seen.
constexpr std::uint32_t kVistrelColours[] = {kStageColour, kToastColour, kPillColour, kCompanionColour};
// An ordinary window that belongs in the picture.
constexpr std::uint32_t kOccluderColour = 0x30A050;

// Pixels are four bytes in the order blue, green, red, alpha: 56 34 12 FF reads as 0x123456. The
// coordinates are not checked, so they must lie inside the buffer.
std::uint32_t rgbAt(const PixelBuffer& b, int x, int y) {
    const std::uint8_t* p = b.row(y) + static_cast<std::ptrdiff_t>(x) * 4;
    return (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[0];
}

// Six lower-case digits without a prefix, which is also the form in which the grid client takes
// colours, so the result can go straight into a patch command.
std::string hex(std::uint32_t rgb) {
    char text[16];
    std::snprintf(text, sizeof text, "%06x", rgb & 0xFFFFFFu);
    return text;
}

// The first pixel of a Vistrel colour, or a transparent one, if any.
std::optional<std::string> forbiddenPixel(const PixelBuffer& b) {
    // Scans the whole frame and stops at the first hit. Alpha comes first: a captured pixel has to
    // be fully opaque whatever its colour.
    for (int y = 0; y < b.height; ++y) {
        for (int x = 0; x < b.width; ++x) {
            if (b.row(y)[x * 4 + 3] != 0xFF) return "alpha " + std::to_string(b.row(y)[x * 4 + 3]) + " at " + std::to_string(x) + "," + std::to_string(y);
            const std::uint32_t rgb = rgbAt(b, x, y);
            for (std::uint32_t v : kVistrelColours)
                if (rgb == v) return hex(rgb) + " at " + std::to_string(x) + "," + std::to_string(y);
        }
    }
    return std::nullopt;
}

// Receives a stream's samples and failure, and checks where and when they come.
class FrameRecorder final : public CaptureStreamObserver {
public:
    // Keeps only a reference, so the queue must outlive the recorder.
    explicit FrameRecorder(SerialQueue& queue) : queue_(queue) {}

    // Runs on the capture's side while the test thread reads, hence the lock here and in the
    // accessors. Wrong queue, status or type only sets a flag, which the test checks later from
    // its own thread.
    void streamDidOutputFrame(CaptureStream&, const CaptureFrame& frame) override {
        std::lock_guard lock(mutex_);
        if (!queue_.isCurrent()) misdelivered_ = true;
        if (stopped_) lateDeliveries_++;
        if (frame.status != CaptureFrameStatus::complete || frame.type != CaptureOutputType::screen) misdelivered_ = true;
        // Both lists grow together, so index i means the same delivery in at() and sample(). The
        // buffer may be null when the frame came without pixels; count() includes such frames.
        frames_.push_back(frame.buffer);
        samples_.push_back(frame);
    }
    void streamDidStopWithError(CaptureStream&, const CaptureError& error) override {
        std::lock_guard lock(mutex_);
        if (stopped_) lateDeliveries_++;
        errors_.push_back(error);
    }
    // Called when the followed window's box is reported. Boxes are kept apart from frames, so a
    // move does not change count().
    void streamSourceDidMove(CaptureStream&, const Rect& topLevelGlobal) override {
        std::lock_guard lock(mutex_);
        if (stopped_) lateDeliveries_++;
        sourceBoxes_.push_back(topLevelGlobal);
    }
    // Empty until the first box has been reported, which lets a test poll it with a plain
    // comparison.
    std::optional<Rect> latestSourceBox() const {
        std::lock_guard lock(mutex_);
        return sourceBoxes_.empty() ? std::nullopt : std::optional<Rect>(sourceBoxes_.back());
    }
    // Goes through latestSourceBox() and takes no lock itself, as the mutex is not recursive. The
    // form is that of a geometry argument, such as 400x300+300+200.
    std::string latestSourceBoxText() const {
        const Rect r = latestSourceBox().value_or(Rect{});
        return std::to_string(int(r.width())) + "x" + std::to_string(int(r.height())) + "+" +
               std::to_string(int(r.minX())) + "+" + std::to_string(int(r.minY()));
    }

    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return frames_.size();
    }
    // Null before the first frame, and also when the newest frame carried no pixels, so polling
    // code tests it before reading.
    SharedPixelBuffer latest() const {
        std::lock_guard lock(mutex_);
        return frames_.empty() ? nullptr : frames_.back();
    }
    // Throws when frame i has not come, so wait with framesReach(i + 1) first.
    SharedPixelBuffer at(std::size_t i) const {
        std::lock_guard lock(mutex_);
        return frames_.at(i);
    }
    // Returns a copy of the list, so a frame that arrives while the caller loops cannot invalidate
    // it. The pixels themselves are shared.
    std::vector<SharedPixelBuffer> all() const {
        std::lock_guard lock(mutex_);
        return frames_;
    }
    // The whole sample: pixels (perhaps none) and surface.
    CaptureFrame sample(std::size_t i) const {
        std::lock_guard lock(mutex_);
        return samples_.at(i);
    }
    // Lets go of every frame's pixels, so the capture may write into their buffers again.
    void releasePixels() {
        std::lock_guard lock(mutex_);
        // Each buffer is held by both lists, so both references must go. The entries stay, which
        // keeps count() and the indexes as they were.
        for (auto& frame : frames_) frame.reset();
        for (auto& sample : samples_) sample.buffer.reset();
    }
    std::vector<CaptureError> errors() const {
        std::lock_guard lock(mutex_);
        return errors_;
    }
    // Call this once stopCapture() has returned; whatever arrives from then on counts as late. Set
    // earlier, it would also count deliveries that were still allowed.
    void markStopped() {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    int lateDeliveries() const {
        std::lock_guard lock(mutex_);
        return lateDeliveries_;
    }
    bool misdelivered() const {
        std::lock_guard lock(mutex_);
        return misdelivered_;
    }

private:
    SerialQueue& queue_;
    mutable std::mutex mutex_;
    std::vector<SharedPixelBuffer> frames_;
    std::vector<CaptureFrame> samples_;
    std::vector<CaptureError> errors_;
    std::vector<Rect> sourceBoxes_;
    bool stopped_ = false;
    int lateDeliveries_ = 0;
    bool misdelivered_ = false;
};

// Where a captured window is and what it shows, for the expected colour of a root pixel.
struct Layer {
    PixelBox client;  // root pixels
    std::optional<std::uint32_t> flat;  // the grid when absent
};

// Window mode follows one window and captures its frame; whole display captures the full 1920x1080
// screen and follows no window.
enum class Mode { window, wholeDisplay };
const char* name(Mode m) { return m == Mode::window ? "window" : "whole display"; }

// The stand-ins for the stage (over everything), a toast and the pill, all
// marked no-capture, plus a companion window left out by its process id,
// all shown before the capture starts and overlapping the grid.
struct VistrelWindows {
    explicit VistrelWindows(const XTestSession& s)
        : stage(s, {"--no-capture", "--override-redirect", "--fill", "ff00ff", "--geometry", "1920x1080+0+0",
                    "--class", "vistrel,Vistrel"}),
          toast(s, {"--no-capture", "--override-redirect", "--fill", "ffd700", "--geometry", "300x60+260+200",
                    "--class", "vistrel,Vistrel"}),
          pill(s, {"--no-capture", "--override-redirect", "--fill", "00ffff", "--geometry", "120x40+180+140",
                   "--class", "vistrel,Vistrel"}),
          companion(s, {"--fill", "ff8000", "--geometry", "150x100+420+300", "--class", "ambient,Ambient"}) {}
    // A window id of 0 means that client failed to start. A capture without one of them would
    // prove nothing about leaving it out.
    bool ready() const { return stage.window() && toast.window() && pill.window() && companion.window(); }
    // Members are built in this order, and each constructor waits until its window is painted, so
    // the toast and the pill are shown after the stage and are not hidden beneath it.
    GridWindow stage, toast, pill, companion;
};

struct PictureCase {
    const char* name;
    std::string geometry;  // of the grid window
    bool occluded;         // an ordinary window lies over part of the grid
};

// Holds one stream, its recorder and the queue between them for a test. A test that runs several
// cases ends the stream and makes a new recorder after each, so counts and errors start from zero.
class CaptureTest : public X11SessionFixture<XTestSession::WindowManager::openbox> {
protected:
    void TearDown() override {
        // The stream is already null when the test ended it itself. Otherwise it is stopped and
        // dropped first and the queue drained last, so no waiting delivery reaches a recorder that
        // is being destroyed.
        if (stream_) {
            stream_->stopCapture({});
            recorder_->markStopped();
        }
        stream_.reset();
        samples_.waitUntilIdle();
    }

    x11::X11CaptureService& service() { return desktop().capture(); }

    // The result is read straight after the call, so this depends on the callback having run by
    // the time queryShareableContent() returns. On failure the expectation is recorded and an
    // empty content lets the test run on.
    ShareableContent content() {
        std::optional<ShareableContent> found;
        service().queryShareableContent(DesktopWindowsListed::yes, OffScreenWindowsListed::no,
                                        [&](std::optional<ShareableContent> c) { found = std::move(c); });
        EXPECT_TRUE(found);
        return found.value_or(ShareableContent{});
    }

    // Takes the first display and excludes applications by process id alone, leaving their
    // application id empty. A followedWindow of 0 follows none.
    CaptureContentFilter filter(std::vector<std::int32_t> excludedPIDs = {}, std::uint32_t followedWindow = 0) {
        CaptureContentFilter f;
        f.followedWindow = followedWindow;
        auto c = content();
        if (!c.displays.empty()) f.display = c.displays.front();
        for (auto pid : excludedPIDs) f.excludedApplications.push_back({pid, std::nullopt});
        return f;
    }

    // The client area of a window in root pixels.
    PixelBox clientBox(std::uint32_t window, int width, int height) {
        // Translates the window's own origin (0, 0) to root, which gives the client area's corner
        // inside any frame the manager added. The size is the caller's and is not asked from the
        // server; a failed request leaves the corner at 0, 0.
        auto reply = xcb_translate_coordinates_reply(
            display().get(), xcb_translate_coordinates(display().get(), window, display().root(), 0, 0), nullptr);
        PixelBox box{reply ? reply->dst_x : 0, reply ? reply->dst_y : 0, width, height};
        std::free(reply);
        return box;
    }
    // The outer frame of a managed window in root pixels.
    PixelBox frameBox(std::uint32_t window) {
        // An override-redirect window has no frame, so frameOf() returns the window itself. A
        // failed look-up gives an empty box.
        auto frame = display().frameOf(window);
        auto g = frame ? display().outerGeometry(*frame) : std::nullopt;
        if (!g) return {};
        return {(*g)[0], (*g)[1], (*g)[2], (*g)[3]};
    }

    // Creates the stream and waits until its start is reported; true only when it started without
    // an error. The stream stays in stream_, so the previous one must have been ended before.
    bool start(const Rect& sourceRect, int pixelWidth, int pixelHeight, std::vector<std::int32_t> excluded = {},
               std::uint32_t followedWindow = 0) {
        CaptureStreamConfiguration config;
        config.sourceRect = sourceRect;
        config.pixelWidth = pixelWidth;
        config.pixelHeight = pixelHeight;
        stream_ = service().createStream(filter(std::move(excluded), followedWindow), config, *recorder_);
        if (auto error = stream_->addScreenOutput(*recorder_, samples_)) return false;
        std::mutex m;
        // Two levels: the outer optional is empty until the handler has run, the inner one is
        // empty when the start succeeded.
        std::optional<std::optional<CaptureError>> result;
        stream_->startCapture([&](std::optional<CaptureError> e) {
            std::lock_guard lock(m);
            result = e;
        });
        const bool done = eventually([&] {
            std::lock_guard lock(m);
            return result.has_value();
        });
        std::lock_guard lock(m);
        // `done` has to come first: after a time-out the outer optional is still empty and must
        // not be read.
        return done && !result->has_value();
    }
    // A window stream follows the window; a display stream follows none.
    bool startOn(const PixelBox& rect, std::uint32_t followedWindow = 0) {
        // The pixel size equals the source size, so one root pixel is one frame pixel.
        // expectPicture() depends on this.
        return start(Rect(rect.x, rect.y, rect.width, rect.height), rect.width, rect.height, {}, followedWindow);
    }

    bool framesReach(std::size_t n, double seconds = 5.0) {
        return eventually([&] { return recorder_->count() >= n; }, seconds);
    }
    // Waits until no frame has come for `quiet` seconds; the count then.
    std::size_t settle(double quiet = 0.4) {
        // Compares the count before and after each quiet period. It gives up after 20 rounds,
        // about 8 seconds at the default, and then returns the count even if frames still come, so
        // tests that need an exact number compare the result.
        std::size_t last = recorder_->count();
        for (int i = 0; i < 20; ++i) {
            queue().runFor(quiet);
            if (recorder_->count() == last) break;
            last = recorder_->count();
        }
        return last;
    }

    // Checks the frame (which shows `rect` unscaled) at the centre of every
    // grid cell of `grid` that lies in the rectangle and on the screen.
    void expectPicture(const PixelBuffer& frame, const PixelBox& rect, const PixelBox& gridBox,
                       const std::vector<Layer>& above = {}) {
        int checked = 0;
        // Steps from cell centre to cell centre. Half a cell away from the borders, a sample
        // cannot be mistaken for its neighbour by a rounding difference.
        for (int y = gridBox.y + grid::kCell / 2; y < gridBox.bottom(); y += grid::kCell) {
            for (int x = gridBox.x + grid::kCell / 2; x < gridBox.right(); x += grid::kCell) {
                if (!rect.contains(x, y) || x >= 1920 || y >= 1080 || x < 0 || y < 0) continue;
                // The pattern starts at the client area's corner, so the root position is first
                // made relative to gridBox.
                std::uint32_t expected = grid::colourAt(x - gridBox.x, y - gridBox.y);
                // There is no break, so the last layer that contains the point wins: list them
                // from bottom to top. Each needs a flat colour, as it is read without a test.
                for (const auto& layer : above)
                    if (layer.client.contains(x, y)) expected = *layer.flat;
                const std::uint32_t seen = rgbAt(frame, x - rect.x, y - rect.y);
                // A failed assertion here leaves only this helper; the calling test continues.
                ASSERT_EQ(hex(seen), hex(expected)) << "root pixel " << x << "," << y;
                ++checked;
            }
        }
        // Guards against an empty pass: if the rectangle missed the grid, the loop would compare
        // nothing and find no difference.
        EXPECT_GT(checked, 20) << "too little of the grid was in the picture to tell";
        if (auto bad = forbiddenPixel(frame)) ADD_FAILURE() << "a Vistrel window or transparency showed: " << *bad;
    }

    // Captures a grid window under the Vistrel stand-ins, in the given mode,
    // and checks every frame.
    void checkGridWithoutVistrel(const PictureCase& c, Mode mode) {
        GridWindow grid(session(), {"--geometry", c.geometry});
        ASSERT_NE(grid.window(), 0u);
        std::optional<GridWindow> occluder;
        if (c.occluded) {
            occluder.emplace(session(), std::vector<std::string>{"--override-redirect", "--fill", "30a050",
                                                                 "--geometry", "120x90+300+200"});
            ASSERT_NE(occluder->window(), 0u);
        }
        // stoi stops at the first character that is not a digit: "400x300+200+150" gives 400, and
        // the text after the x gives 300.
        const int w = std::stoi(c.geometry), h = std::stoi(c.geometry.substr(c.geometry.find('x') + 1));
        const PixelBox client = clientBox(grid.window(), w, h);
        // Opened after the grid and the occluder so that these windows lie above them. Beneath the
        // grid they would be hidden anyway and the check would prove nothing.
        VistrelWindows vistrel(session());
        ASSERT_TRUE(vistrel.ready());

        PixelBox rect{0, 0, 1920, 1080};
        // The frame is clipped to the screen, as in the partly off-screen case: nothing beyond
        // 1920x1080 can be captured, and the frame size asserted below is that of the clipped box.
        if (mode == Mode::window) rect = frameBox(grid.window()).intersected({0, 0, 1920, 1080});
        ASSERT_FALSE(rect.isEmpty());
        // The companion has no capture mark, so its process id is passed in both modes; the three
        // marked windows are not named at all.
        ASSERT_TRUE(start(Rect(rect.x, rect.y, rect.width, rect.height), rect.width, rect.height,
                          {vistrel.companion.pid()}, mode == Mode::window ? grid.window() : 0));
        ASSERT_TRUE(framesReach(1));
        settle();  // covered parts were exposed by the redirection and are repainted
        const auto frame = recorder_->latest();
        ASSERT_EQ(frame->width, rect.width);
        ASSERT_EQ(frame->height, rect.height);
        std::vector<Layer> above;
        if (occluder) above.push_back({clientBox(occluder->window(), 120, 90), kOccluderColour});
        expectPicture(*frame, rect, client, above);
        // A window that shows only in the first frames, before the capture has settled, is also a
        // failure, so the earlier frames are searched too.
        for (const auto& f : recorder_->all())
            if (auto bad = forbiddenPixel(*f)) ADD_FAILURE() << "an earlier frame showed " << *bad;
        EXPECT_FALSE(recorder_->misdelivered());
        stream_->stopCapture({});
        recorder_->markStopped();
        stream_.reset();
        // Drained before the recorder is replaced, since a delivery still in the queue would refer
        // to the old one.
        samples_.waitUntilIdle();
        recorder_ = std::make_unique<FrameRecorder>(samples_);
    }

    // The order of these three matters: members are destroyed in reverse, so the stream goes
    // first, then the recorder it reports to, then the queue both use.
    SerialQueue samples_{"com.ostrand.vistrel.capture"};
    std::unique_ptr<FrameRecorder> recorder_ = std::make_unique<FrameRecorder>(samples_);
    std::shared_ptr<CaptureStream> stream_;
};


TEST_F(CaptureTest, FramesShowTheGridAndNeverVistrelsWindows) {
    const PictureCase cases[] = {
        {"plain", "400x300+200+150", false},
        {"partly off-screen", "400x300+1700+900", false},
        {"occluded by another window", "400x300+200+150", true},
    };
    for (const auto& c : cases) {
        // Three cases in two modes make six captures, each with fresh windows and a fresh
        // recorder.
        for (Mode mode : {Mode::window, Mode::wholeDisplay}) {
            SCOPED_TRACE(std::string(c.name) + ", " + name(mode));
            checkGridWithoutVistrel(c, mode);
        }
    }
}

// Tries each directory of PATH in turn, since a missing optional program should skip a test and
// not fail it.
bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    for (std::size_t start = 0; start <= dirs.size();) {
        // min() turns "not found" into the end of the text, so the last entry needs no special
        // case. For "/usr/bin:/bin" the entries are 0 to 8 and 9 to 13; then start is 14, past the
        // length of 13, and the loop ends.
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        if (::access((dirs.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

TEST_F(CaptureTest, UnderACompositingManagerTheGridIsCapturedWithoutVistrel) {
    if (!onPath("picom")) GTEST_SKIP() << "picom is not installed (scripts/setup installs it): the compositor case is untested";
    // The empty configuration keeps the settings of whoever runs the test out of it.
    auto picom = ChildProcess::start({"picom", "--backend", "xrender", "--config", "/dev/null"}, session().environment(),
                                     ChildProcess::Output::discard);
    ASSERT_TRUE(picom);
    // A compositing manager owns this selection for screen 0 while it runs, so an owner shows that
    // it has taken over. Starting the capture sooner could test the uncomposited path instead.
    const xcb_atom_t selection = display().atom("_NET_WM_CM_S0");
    ASSERT_TRUE(eventually([&] {
        auto owner = xcb_get_selection_owner_reply(display().get(), xcb_get_selection_owner(display().get(), selection),
                                                   nullptr);
        const bool owned = owner && owner->owner != XCB_WINDOW_NONE;
        std::free(owner);
        return owned;
    })) << "picom did not take over compositing";
    for (Mode mode : {Mode::window, Mode::wholeDisplay}) {
        SCOPED_TRACE(name(mode));
        checkGridWithoutVistrel({"plain", "400x300+200+150", false}, mode);
    }
}

TEST_F(CaptureTest, AStaticTargetIsCapturedOnceAndEachRepaintOnce) {
    // Without a frame the window is its client area, so frame coordinates equal patch coordinates
    // in the checks below.
    GridWindow grid(session(), {"--geometry", "400x300+300+200", "--override-redirect"});
    ASSERT_NE(grid.window(), 0u);
    const PixelBox client = clientBox(grid.window(), 400, 300);
    ASSERT_TRUE(startOn(client));
    ASSERT_TRUE(framesReach(1));
    // Shows that something does not happen, so it must wait a fixed time; there is no event to
    // wait for.
    queue().runFor(0.6);
    EXPECT_EQ(recorder_->count(), 1u) << "nothing changed, so nothing more may come";

    // A no-capture window appearing over the target, and repainting, changes nothing captured.
    GridWindow stage(session(), {"--no-capture", "--override-redirect", "--fill", "ff00ff", "--geometry",
                                 "200x200+350+250"});
    ASSERT_NE(stage.window(), 0u);
    // The marked window repaints inside the captured rectangle. Its changes must not even cause a
    // frame, let alone appear in one.
    ASSERT_TRUE(stage.command("patch 20 20 ff00ff"));
    ASSERT_TRUE(stage.command("repaint"));
    queue().runFor(0.5);
    EXPECT_EQ(recorder_->count(), 1u);

    ASSERT_TRUE(grid.command("patch 100 50 123456"));
    ASSERT_TRUE(framesReach(2));
    queue().runFor(0.5);
    ASSERT_EQ(recorder_->count(), 2u) << "a 10x10 repaint is one frame";
    const auto before = recorder_->at(0), after = recorder_->at(1);
    PixelBox changed;
    // Joins every differing pixel into one bounding box, starting from an empty one. The patch at
    // 100, 50 is 10x10, so exactly that box must result; one stray pixel elsewhere would widen it.
    for (int y = 0; y < after->height; ++y)
        for (int x = 0; x < after->width; ++x)
            if (rgbAt(*before, x, y) != rgbAt(*after, x, y)) changed = changed.united({x, y, 1, 1});
    EXPECT_EQ(changed, (PixelBox{100, 50, 10, 10}));
    // The frame itself says so, for drawers that redraw only what changed.
    EXPECT_EQ(after->sequence, before->sequence + 1);
    EXPECT_NE(before->sequence, 0u);
    const FrameBox said = after->changedBox;
    // The reported box may be larger than the real change but must not miss any of it, or a drawer
    // would leave old pixels on the screen. The limit of 1600 pixels below stops it from simply
    // naming the whole frame.
    EXPECT_TRUE((PixelBox{said.x, said.y, said.width, said.height}).contains(changed))
        << said.x << "," << said.y << " " << said.width << "x" << said.height;
    EXPECT_LE(said.width * said.height, 40 * 40) << "a 10x10 repaint names far more than it changed";
    EXPECT_EQ(hex(rgbAt(*after, 105, 55)), "123456");
    expectPicture(*before, client, client);
    EXPECT_FALSE(recorder_->misdelivered());
}

// A drawer that binds the stream's surface wants no pixels: frames then come
// without them, while the surface holds every change. Wanted again, pixels
// come at once, without a change, and as the whole picture: the buffer a
// frame reuses never saw what changed in between.
TEST_F(CaptureTest, FramesGoWithoutPixelsWhileNoneAreWantedAndTheWholePictureComesBack) {
    GridWindow grid(session(), {"--geometry", "400x300+300+200", "--override-redirect"});
    ASSERT_NE(grid.window(), 0u);
    const PixelBox client = clientBox(grid.window(), 400, 300);
    ASSERT_TRUE(startOn(client));
    ASSERT_TRUE(framesReach(1));
    ASSERT_EQ(settle(), 1u);
    // Only the surface is kept: the first frame's buffer must go back to the
    // capture, to be written again.
    const CaptureSurfaceFrame first = recorder_->sample(0).surface;
    ASSERT_TRUE(recorder_->sample(0).buffer) << "pixels are wanted from the start";
    ASSERT_TRUE(first);
    // Shared ownership keeps the surface object alive past the stream, which the last check of the
    // test needs.
    const std::shared_ptr<CaptureSurface> surface = first.surface;
    EXPECT_EQ(surface->width(), 400);
    EXPECT_EQ(surface->height(), 300);

    surface->setPixelsWanted(false);
    ASSERT_TRUE(grid.command("patch 100 50 123456"));
    ASSERT_TRUE(framesReach(2));
    // Exactly two: the change still makes a frame, though it carries no pixels.
    ASSERT_EQ(settle(), 2u);
    const CaptureFrame second = recorder_->sample(1);
    EXPECT_FALSE(second.buffer) << "nothing may be read back while no one wants pixels";
    EXPECT_EQ(second.surface.surface, surface);
    // The serial rises with the surface's content even when nothing is read back, so a drawer can
    // tell that there is something new.
    EXPECT_GT(second.surface.serial, first.serial);
    // Reads the surface directly, which shows that the patch reached it although the frame had no
    // buffer.
    const SharedPixelBuffer now = surface->readPixels();
    ASSERT_TRUE(now) << "the surface of a running stream can be read";
    EXPECT_EQ(hex(rgbAt(*now, 105, 55)), "123456");
    expectPicture(*now, client, client);

    recorder_->releasePixels();
    surface->setPixelsWanted(true);
    ASSERT_TRUE(framesReach(3)) << "wanting pixels again brings a frame without any change";
    const CaptureFrame third = recorder_->sample(2);
    ASSERT_TRUE(third.buffer);
    // The picture has not changed since the second frame, yet the new frame must have a higher
    // serial.
    EXPECT_GT(third.surface.serial, second.surface.serial);
    EXPECT_EQ(hex(rgbAt(*third.buffer, 105, 55)), "123456") << "the change made without pixels is in it";
    expectPicture(*third.buffer, client, client);
    EXPECT_EQ(settle(), 3u);

    // Stopped by hand and not left to TearDown(), because the surface has to be read after the
    // stream is gone.
    stream_->stopCapture({});
    recorder_->markStopped();
    stream_.reset();
    EXPECT_FALSE(surface->readPixels()) << "a stopped stream's surface has nothing to read";
}

// A reader that shows part of the frames reads only that part: a repaint
// outside it makes no frame, one inside it a frame with only its box read,
// and moving the area over the earlier repaint brings it at once.
TEST_F(CaptureTest, OnlyTheAreaOfInterestIsReadAndChangesComeInWhenItMoves) {
    GridWindow grid(session(), {"--geometry", "400x300+300+200", "--override-redirect"});
    ASSERT_NE(grid.window(), 0u);
    const PixelBox client = clientBox(grid.window(), 400, 300);
    ASSERT_TRUE(startOn(client));
    ASSERT_TRUE(framesReach(1));
    ASSERT_EQ(settle(), 1u);
    const std::shared_ptr<CaptureSurface> surface = recorder_->sample(0).surface.surface;
    ASSERT_TRUE(surface);
    // Covers x 0 to 200 and y 0 to 150. The patch at 300, 200 therefore falls outside and the one
    // at 100, 50 inside.
    surface->setAreaOfInterest(FrameBox{0, 0, 200, 150});

    ASSERT_TRUE(grid.command("patch 300 200 654321"));
    EXPECT_EQ(settle(), 1u) << "a repaint outside the area makes no frame";

    ASSERT_TRUE(grid.command("patch 100 50 123456"));
    ASSERT_TRUE(framesReach(2));
    EXPECT_EQ(settle(), 2u);
    const SharedPixelBuffer inside = recorder_->at(1);
    EXPECT_EQ(hex(rgbAt(*inside, 105, 55)), "123456");
    const FrameBox read = inside->changedBox;
    EXPECT_TRUE((PixelBox{0, 0, 200, 150}).contains(PixelBox{read.x, read.y, read.width, read.height}))
        << "the frame says it changed outside the area";

    recorder_->releasePixels();
    // The new area is x 150 to 400 and y 100 to 300. It takes in the patch at 300, 200 but no
    // longer the one at 100, 50, so the latter can only be right if the earlier pixels are carried
    // over.
    surface->setAreaOfInterest(FrameBox{150, 100, 250, 200});
    ASSERT_TRUE(framesReach(3)) << "moving the area brings the change made outside it without a new one";
    const SharedPixelBuffer moved = recorder_->at(2);
    EXPECT_EQ(hex(rgbAt(*moved, 305, 205)), "654321");
    EXPECT_EQ(hex(rgbAt(*moved, 105, 55)), "123456") << "what was read before stays";
    EXPECT_EQ(settle(), 3u) << "once read, nothing more is owed";

    // The whole frame again: whatever changed outside the last area comes in.
    ASSERT_TRUE(grid.command("patch 20 250 abcdef"));
    // The patch at x 20 lies left of the area, so the count must stay at 3; the change is owed
    // until the area covers it.
    EXPECT_EQ(settle(), 3u);
    surface->setAreaOfInterest(std::nullopt);
    ASSERT_TRUE(framesReach(4));
    EXPECT_EQ(settle(), 4u);
    EXPECT_EQ(hex(rgbAt(*recorder_->at(3), 25, 255)), "abcdef");
    expectPicture(*recorder_->at(3), client, client);
}

TEST_F(CaptureTest, RapidRepaintsAreCappedAtSixtyFramesAndTheNewestWins) {
    GridWindow grid(session(), {"--geometry", "400x300+300+200", "--override-redirect"});
    ASSERT_NE(grid.window(), 0u);
    const PixelBox client = clientBox(grid.window(), 400, 300);
    ASSERT_TRUE(startOn(client));
    ASSERT_TRUE(framesReach(1));
    // Repaints as fast as the window takes them, for half a second at least.
    const auto t0 = std::chrono::steady_clock::now();
    int patches = 0;
    double elapsed = 0.0;
    // Runs until both hold, at least 120 patches and at least half a second, so a fast machine
    // still gives a burst long enough to measure a rate.
    for (; patches < 120 || elapsed < 0.5; ++patches) {
        // The x runs from 0 to 357 in steps of 3, so a 10 pixel patch stays inside the 400 wide
        // window. The colour grows with each patch, which makes the last one recognisable.
        ASSERT_TRUE(grid.command("patch " + std::to_string(patches % 120 * 3) + " 100 " + hex(0x100000 + patches)));
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    // Includes the frame taken before the burst, hence total - 1 in the bounds. For a burst of 0.5
    // s they allow at most 33 frames (30.47 cut to 30, plus 3) and ask for at least 15.
    const std::size_t total = settle(0.3);
    // About 60 a second (a lost phase is won back at 1/64 of an interval a
    // frame), one of them up to a quarter interval early, and the last
    // repaints' frame after the burst.
    EXPECT_LE(total - 1, static_cast<std::size_t>(elapsed * 60.0 * 64.0 / 63.0) + 3)
        << patches << " repaints over " << elapsed << " s";
    EXPECT_GE(total - 1, static_cast<std::size_t>(elapsed * 30.0)) << "a 400 x 300 window is captured far faster";
    const int last = patches - 1;
    // The newest repaint must not be lost to the cap. With 500 patches the last is 499: it sits at
    // x 57, is sampled at 62, 105 and has the colour 1001f3.
    EXPECT_EQ(hex(rgbAt(*recorder_->latest(), last % 120 * 3 + 5, 105)), hex(0x100000 + last));
}

TEST_F(CaptureTest, TheSourceWindowGoneEndsAWindowStreamButNotAWholeDisplayOne) {
    struct Case {
        const char* command;  // empty: the process ends
        Mode mode;
        bool stops;
    } cases[] = {
        {"unmap", Mode::window, true},
        {"", Mode::window, true},
        {"unmap", Mode::wholeDisplay, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(*c.command ? c.command : "destroyed") + ", " + name(c.mode));
        GridWindow grid(session(), {"--geometry", "400x300+500+300"});
        ASSERT_NE(grid.window(), 0u);
        const PixelBox client = clientBox(grid.window(), 400, 300);
        const PixelBox rect = c.mode == Mode::window ? frameBox(grid.window()) : PixelBox{0, 0, 1920, 1080};
        ASSERT_TRUE(startOn(rect, c.mode == Mode::window ? grid.window() : 0));
        ASSERT_TRUE(framesReach(1));
        settle(0.2);
        // An empty command ends the client process instead, and the server destroys its window
        // along with the connection.
        if (*c.command) ASSERT_TRUE(grid.command(c.command));
        else grid.close();
        if (c.stops) {
            ASSERT_TRUE(eventually([&] { return !recorder_->errors().empty(); }));
            // Taken after the error has arrived: from here on neither another frame nor a second
            // error may come.
            const std::size_t framesAtStop = recorder_->count();
            queue().runFor(0.3);
            EXPECT_EQ(recorder_->errors().size(), 1u);
            EXPECT_EQ(recorder_->count(), framesAtStop);
        } else {
            // The grid disappears from the picture; the stream goes on.
            ASSERT_TRUE(eventually([&] {
                auto f = recorder_->latest();
                // Frame and root coordinates are the same for the whole display, so the client's
                // corner can be used directly. Any colour but the grid's will do, as what lies
                // behind it does not matter.
                return f && rgbAt(*f, client.x + 10, client.y + 10) != grid::colourAt(10, 10);
            }));
            queue().runFor(0.3);
            EXPECT_TRUE(recorder_->errors().empty());
        }
        stream_->stopCapture({});
        recorder_->markStopped();
        stream_.reset();
        samples_.waitUntilIdle();
        // Read only after the queue is idle; earlier, a late delivery could still be waiting and
        // go unnoticed.
        EXPECT_EQ(recorder_->lateDeliveries(), 0);
        recorder_ = std::make_unique<FrameRecorder>(samples_);
    }
}

TEST_F(CaptureTest, AResizedWindowIsCapturedFromItsNewPixmap) {
    for (Mode mode : {Mode::window, Mode::wholeDisplay}) {
        SCOPED_TRACE(name(mode));
        GridWindow grid(session(), {"--geometry", "300x200+400+300"});
        ASSERT_NE(grid.window(), 0u);
        // Taken before the resize and not updated: the stream keeps its rectangle, and
        // expectPicture() checks only those cells of the larger window that fall inside it.
        const PixelBox rect = mode == Mode::window ? frameBox(grid.window()) : PixelBox{0, 0, 1920, 1080};
        ASSERT_TRUE(startOn(rect, mode == Mode::window ? grid.window() : 0));
        ASSERT_TRUE(framesReach(1));
        settle(0.2);
        ASSERT_TRUE(grid.command("resize 500 400"));
        settle(0.3);
        // Drawn after the resize: only the new pixmap has it.
        ASSERT_TRUE(grid.command("patch 40 40 123456"));
        // Asked again after the resize, since the manager may have moved the client area.
        const PixelBox client = clientBox(grid.window(), 500, 400);
        // The patch starts at 40, 40 and is 10 wide, so 45 is its middle; subtracting the
        // rectangle's corner turns root into frame coordinates.
        const int px = client.x + 45 - rect.x, py = client.y + 45 - rect.y;
        ASSERT_TRUE(eventually([&] {
            auto f = recorder_->latest();
            return f && rgbAt(*f, px, py) == 0x123456;
        })) << "the repaint after the resize never showed";
        settle(0.2);
        const auto frame = recorder_->latest();
        expectPicture(*frame, rect, client);
        stream_->stopCapture({});
        recorder_->markStopped();
        stream_.reset();
        samples_.waitUntilIdle();
        recorder_ = std::make_unique<FrameRecorder>(samples_);
    }
}

TEST_F(CaptureTest, NewTopLevelsInTheRectangleJoinThePicture) {
    GridWindow grid(session(), {"--geometry", "400x300+300+200"});
    ASSERT_NE(grid.window(), 0u);
    const PixelBox rect = frameBox(grid.window());
    ASSERT_TRUE(startOn(rect, grid.window()));
    ASSERT_TRUE(framesReach(1));
    settle(0.2);
    // A menu-like popup of the target appears over it.
    GridWindow popup(session(), {"--override-redirect", "--fill", "30a050", "--geometry", "80x120+350+250"});
    ASSERT_NE(popup.window(), 0u);
    // The popup covers x 350 to 430 and y 250 to 370, so root 390, 300 is inside it. The stream
    // was already running when it was mapped, so it has to pick up the new window by itself.
    ASSERT_TRUE(eventually([&] {
        auto f = recorder_->latest();
        return f && rgbAt(*f, 390 - rect.x, 300 - rect.y) == kOccluderColour;
    }));
    popup.close();
    EXPECT_TRUE(eventually([&] {
        auto f = recorder_->latest();
        return f && rgbAt(*f, 390 - rect.x, 300 - rect.y) != kOccluderColour;
    })) << "the popup's area shows the target again once it is gone";
    EXPECT_TRUE(recorder_->errors().empty()) << "a popup closing is not the source going away";
}

// A menu or tooltip over the window's centre when the stage starts is on
// top at that moment, but the stream is about the window under it.
TEST_F(CaptureTest, APopupOverTheWindowAtStartIsNotWhatTheStreamFollows) {
    // The popup is opened before the stream and centred on the frame, so a capture that followed
    // the topmost window at the centre would pick the wrong one.
    GridWindow grid(session(), {"--geometry", "400x300+300+200"});
    ASSERT_NE(grid.window(), 0u);
    const PixelBox rect = frameBox(grid.window());
    GridWindow popup(session(), {"--override-redirect", "--fill", "30a050", "--geometry",
                                 "120x120+" + std::to_string(rect.x + rect.width / 2 - 60) + "+" +
                                     std::to_string(rect.y + rect.height / 2 - 60)});
    ASSERT_NE(popup.window(), 0u);
    ASSERT_TRUE(startOn(rect, grid.window()));
    ASSERT_TRUE(framesReach(1));
    settle(0.2);
    popup.close();
    ASSERT_TRUE(eventually([&] {
        auto f = recorder_->latest();
        return f && rgbAt(*f, rect.width / 2, rect.height / 2) != kOccluderColour;
    })) << "the popup's going should show the window again";
    queue().runFor(0.3);
    EXPECT_TRUE(recorder_->errors().empty()) << "the popup closing ended the stream";
    // The other half of the proof: hiding the grid must end the stream. Without it, a stream that
    // followed nothing at all would pass too.
    ASSERT_TRUE(grid.command("unmap"));
    EXPECT_TRUE(eventually([&] { return !recorder_->errors().empty(); })) << "the window itself hidden goes on";
}

// A dialog of the followed window belongs to what the stage shows: the
// source's box grows to hold it wherever it opens, a dialog of that dialog
// too, and shrinks back once they close. Another program's window does not.
TEST_F(CaptureTest, TheFollowedWindowsBoxHoldsItsOpenDialogs) {
    GridWindow grid(session(), {"--geometry", "400x300+300+200"});
    ASSERT_NE(grid.window(), 0u);
    const PixelBox rect = frameBox(grid.window());
    ASSERT_TRUE(startOn(rect, grid.window()));
    ASSERT_TRUE(framesReach(1));
    const Rect alone{double(rect.x), double(rect.y), double(rect.width), double(rect.height)};
    // Waits for the box without dialogs first, so that the growth below is known to come from the
    // dialog.
    ASSERT_TRUE(eventually([&] { return recorder_->latestSourceBox() == alone; }));

    const std::string owner = std::to_string(grid.window());
    // Has no --transient-for, so it must not count. It opens before the dialog, and the
    // comparisons are exact, so a box that took it in would fail them.
    TestWindow stranger(session(), {"--title", "stranger", "--geometry", "200x100+900+700"});
    ASSERT_NE(stranger.window(), 0u);
    TestWindow dialog(session(), {"--title", "save?", "--geometry", "500x200+600+400", "--transient-for", owner});
    ASSERT_NE(dialog.window(), 0u);
    const PixelBox dialogBox = frameBox(dialog.window());
    // Leaving frames aside, 400x300 at 300, 200 joined with 500x200 at 600, 400 gives 800x400 at
    // 300, 200.
    const PixelBox withDialog = rect.united(dialogBox);
    const Rect grown{double(withDialog.x), double(withDialog.y), double(withDialog.width), double(withDialog.height)};
    EXPECT_TRUE(eventually([&] { return recorder_->latestSourceBox() == grown; }))
        << "the box is " << recorder_->latestSourceBoxText();

    // Belongs to the dialog and not to the grid, so it is found only by following the chain of
    // owners. At 50, 50 it also makes the box grow up and to the left, which moves its corner.
    TestWindow chooser(session(), {"--title", "chooser", "--geometry", "150x150+50+50", "--transient-for",
                                   std::to_string(dialog.window())});
    ASSERT_NE(chooser.window(), 0u);
    const PixelBox all = withDialog.united(frameBox(chooser.window()));
    const Rect grownAgain{double(all.x), double(all.y), double(all.width), double(all.height)};
    EXPECT_TRUE(eventually([&] { return recorder_->latestSourceBox() == grownAgain; }))
        << "the box is " << recorder_->latestSourceBoxText();

    chooser.close();
    dialog.close();
    // Both dialogs are gone, so the box has to return to exactly the frame it began with.
    EXPECT_TRUE(eventually([&] { return recorder_->latestSourceBox() == alone; }))
        << "the box is " << recorder_->latestSourceBoxText();
    EXPECT_TRUE(recorder_->errors().empty()) << "a dialog closing is not the source going away";
}

TEST_F(CaptureTest, NothingIsDeliveredAfterStopCaptureReturns) {
    GridWindow grid(session(), {"--geometry", "400x300+300+200", "--override-redirect"});
    ASSERT_NE(grid.window(), 0u);
    ASSERT_TRUE(startOn(clientBox(grid.window(), 400, 300)));
    ASSERT_TRUE(framesReach(1));
    // Hold the sample queue so the next frame waits in it while the stream stops.
    std::atomic<bool> release{false};
    // Blocks the queue until `release` is set, so a frame handed over in the meantime has to wait
    // behind this block.
    samples_.async([&] {
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    ASSERT_TRUE(grid.command("patch 10 10 123456"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the capture thread hands the frame over
    std::optional<std::optional<CaptureError>> stopped;
    stream_->stopCapture([&](std::optional<CaptureError> e) { stopped = e; });
    // Set before the queue is released: if the waiting frame were still delivered, it would be
    // counted as late.
    recorder_->markStopped();
    release = true;
    samples_.waitUntilIdle();
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(stopped->has_value());
    EXPECT_EQ(recorder_->lateDeliveries(), 0);
    // Still the first frame alone, so the patched one was dropped and not merely delayed.
    EXPECT_EQ(recorder_->count(), 1u);
    stream_.reset();
}

TEST_F(CaptureTest, ShareableContentListsTheDisplayAndTheWindowOwners) {
    GridWindow grid(session(), {"--geometry", "200x100+50+50"});
    ASSERT_NE(grid.window(), 0u);
    const auto c = content();
    ASSERT_EQ(c.displays.size(), 1u);
    EXPECT_EQ(c.displays[0].displayID, desktop().screens().mainDisplayID());
    EXPECT_EQ(c.displays[0].frame, Rect(0, 0, 1920, 1080));
    // Looked up by process id, as the list may also hold other programs of the session, and the
    // window's client sits inside the manager's frame.
    auto app = std::find_if(c.applications.begin(), c.applications.end(),
                            [&](const auto& a) { return a.pid == grid.pid(); });
    ASSERT_NE(app, c.applications.end()) << "a managed window's process is found inside its frame";
    EXPECT_EQ(app->applicationID, std::optional<std::string>("vistrel-grid-window"));
}

TEST_F(CaptureTest, AStillImageOfARegionClippedAtTheEdgeIsScaledTwice) {
    GridWindow grid(session(), {"--geometry", "400x300+1700+100", "--override-redirect"});
    ASSERT_NE(grid.window(), 0u);
    GridWindow toast(session(), {"--no-capture", "--override-redirect", "--fill", "ffd700", "--geometry",
                                 "100x40+1800+150"});
    ASSERT_NE(toast.window(), 0u);
    // A 380x140 region centred near the right edge, clipped to the display: 170x140.
    const PixelBox region{1750, 120, 170, 140};
    CaptureStreamConfiguration config;
    config.sourceRect = Rect(region.x, region.y, region.width, region.height);
    config.pixelWidth = region.width * 2;
    config.pixelHeight = region.height * 2;
    std::mutex m;
    SharedPixelBuffer image;
    std::optional<std::optional<CaptureError>> result;
    // Takes a single image without a stream, so TearDown() has nothing to stop. No process id is
    // excluded, so the toast, which lies inside the region, can be left out only through its mark.
    service().captureImage(filter(), config, [&](SharedPixelBuffer i, std::optional<CaptureError> e) {
        std::lock_guard lock(m);
        image = std::move(i);
        result = std::move(e);
    });
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(m);
        return result.has_value();
    }));
    std::lock_guard lock(m);
    ASSERT_FALSE(result->has_value()) << (*result)->description;
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, 340);
    ASSERT_EQ(image->height, 280);
    if (auto bad = forbiddenPixel(*image)) ADD_FAILURE() << "the toast showed: " << *bad;
    int checked = 0;
    for (int y = 100 + grid::kCell / 2; y < region.bottom(); y += grid::kCell) {
        for (int x = 1700 + grid::kCell / 2; x < region.right(); x += grid::kCell) {
            if (!region.contains(x, y)) continue;
            // Each root pixel becomes a 2x2 block, and the block's first pixel is sampled: root
            // 1760, 130 is image pixel 20, 20.
            const std::uint32_t seen = rgbAt(*image, (x - region.x) * 2, (y - region.y) * 2);
            EXPECT_EQ(hex(seen), hex(grid::colourAt(x - 1700, y - 100))) << "root " << x << "," << y;
            ++checked;
        }
    }
    // As in expectPicture(), a minimum number of samples keeps a misplaced region from passing
    // with nothing compared.
    EXPECT_GT(checked, 40);
}

}  // namespace
}  // namespace vistrel::testing

// The whole-pipeline benchmark's source window, and its calibration.
//
//   stage_pipeline_client --animate TIMES_FILE [--at X,Y]   repaints a 1280x800
//       window 60 times a second by absolute deadline, writing one line per
//       repaint: "<frame> <sent ns> <done ns>", CLOCK_MONOTONIC nanoseconds
//       taken when the repaint was sent and once the server had carried it
//       out (a round trip after it)
//   stage_pipeline_client --static [TIMES_FILE] [--at X,Y]  paints the window
//       once (frame 0, written like a repaint), then idles
//   stage_pipeline_client --calibrate   prints the cost of copying a
//       1920x1080 BGRA frame in memory, the floor every frame of the stage pays
//
// Every repaint fills the whole window (a background whose colour changes
// each time, and a moving band below the middle), and shows its frame number
// in a row of flat squares above the middle (stage_pipeline_code.hpp), so a
// sampler reading the screen can tell which repaint any magnifier shows.
// The window has no frame, so the window manager neither decorates nor moves
// it: --at puts its top left corner at X,Y on the root window.
//
// The window modes print "ready <window id> <root x> <root y>" once the
// window is mapped and painted.
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "stage_pipeline_code.hpp"

namespace {

using stage_pipeline::kHeight;
using stage_pipeline::kWidth;
volatile std::sig_atomic_t stopRequested = 0;

std::int64_t monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

struct Position {
    int x = 100;
    int y = 100;
};

// One X connection with one mapped window and a graphics context.
class Window {
public:
    Window() : c_(xcb_connect(nullptr, nullptr)) {}
    ~Window() { xcb_disconnect(c_); }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    bool open(Position at) {
        if (xcb_connection_has_error(c_)) return false;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        root_ = screen->root;
        window_ = xcb_generate_id(c_);
        const std::uint32_t values[] = {screen->black_pixel};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, static_cast<std::int16_t>(at.x),
                          static_cast<std::int16_t>(at.y), kWidth, kHeight, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL, values);
        describe(at);
        gc_ = xcb_generate_id(c_);
        xcb_create_gc(c_, gc_, window_, 0, nullptr);
        xcb_map_window(c_, window_);
        sync();
        // The window manager maps the window a moment later; wait until it shows.
        for (int i = 0; i < 200; ++i) {
            std::unique_ptr<xcb_get_window_attributes_reply_t, FreeDeleter> a(
                xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window_), nullptr));
            if (a && a->map_state == XCB_MAP_STATE_VIEWABLE) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Fills the whole window with a colour that differs every frame, draws
    // the moving band below the middle and the frame's squares above it.
    void paint(std::uint32_t frame) {
        fill(stage_pipeline::backgroundFor(frame), {0, 0, kWidth, kHeight});
        const auto bandX = static_cast<std::int16_t>((frame * 8) % kWidth);
        fill(stage_pipeline::kBand, {bandX, stage_pipeline::kBandTop, 40, kHeight - stage_pipeline::kBandTop});
        const auto squares = stage_pipeline::squaresFor(frame);
        for (int i = 0; i < stage_pipeline::kSquareCount; ++i) {
            const auto x = static_cast<std::int16_t>(stage_pipeline::kSquaresLeft + i * stage_pipeline::kPitch);
            fill(squares.colour[i], {x, stage_pipeline::kSquaresTop, stage_pipeline::kSquare, stage_pipeline::kSquare});
        }
    }

    // A round trip: the server has carried out everything sent before it.
    void sync() {
        std::unique_ptr<xcb_get_input_focus_reply_t, FreeDeleter> r(
            xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }

    // Where the window's top left corner is on the root window.
    Position rootPosition() {
        std::unique_ptr<xcb_translate_coordinates_reply_t, FreeDeleter> r(xcb_translate_coordinates_reply(
            c_, xcb_translate_coordinates(c_, window_, root_, 0, 0), nullptr));
        return r ? Position{r->dst_x, r->dst_y} : Position{};
    }

    xcb_window_t id() const { return window_; }

private:
    void fill(std::uint32_t colour, xcb_rectangle_t area) {
        xcb_change_gc(c_, gc_, XCB_GC_FOREGROUND, &colour);
        xcb_poly_fill_rectangle(c_, window_, gc_, 1, &area);
    }

    xcb_atom_t atom(const char* name) {
        std::unique_ptr<xcb_intern_atom_reply_t, FreeDeleter> r(
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
                                  nullptr));
        return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }

    // Title, class, a fixed size at a user-chosen place, and no frame: the
    // window manager then leaves the window exactly where it was asked to be.
    void describe(Position at) {
        const char title[] = "Vistrel pipeline source";
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            sizeof title - 1, title);
        const char wmClass[] = "stage_pipeline_source\0StagePipelineSource";
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            sizeof wmClass, wmClass);
        // WM_SIZE_HINTS: USPosition | USSize | PMinSize | PMaxSize.
        std::uint32_t hints[18] = {};
        hints[0] = 1 | 2 | 16 | 32;
        hints[1] = static_cast<std::uint32_t>(at.x);
        hints[2] = static_cast<std::uint32_t>(at.y);
        hints[3] = hints[5] = hints[7] = kWidth;
        hints[4] = hints[6] = hints[8] = kHeight;
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                            18, hints);
        // _MOTIF_WM_HINTS: the decorations field is given, and is none.
        const xcb_atom_t motif = atom("_MOTIF_WM_HINTS");
        const std::uint32_t motifHints[5] = {2, 0, 0, 0, 0};
        if (motif != XCB_ATOM_NONE) {
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, motif, motif, 32, 5, motifHints);
        }
    }

    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    xcb_gcontext_t gc_ = XCB_NONE;
};

int calibrate() {
    const std::size_t bytes = 1920u * 1080u * 4u;
    std::vector<std::uint8_t> from(bytes, 7), to(bytes, 0);
    constexpr int kRounds = 200;
    std::vector<double> ms;
    for (int i = 0; i < kRounds; ++i) {
        from[static_cast<std::size_t>(i) * 4096 % bytes] = static_cast<std::uint8_t>(i);
        const auto start = monotonicNs();
        std::memcpy(to.data(), from.data(), bytes);
        ms.push_back((monotonicNs() - start) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("memcpy 1920x1080 BGRA: median %.3f ms, best %.3f ms (%.1f GB/s) [check %u]\n", ms[ms.size() / 2],
                ms.front(), bytes / (ms[ms.size() / 2] * 1e6), static_cast<unsigned>(to[4096]));
    return 0;
}

struct Options {
    bool animate = false;
    const char* timesPath = nullptr;
    Position at;
};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

void writeRepaint(const File& times, std::uint32_t frame, std::int64_t sent, std::int64_t done) {
    if (!times) return;
    std::fprintf(times.get(), "%" PRIu32 " %" PRId64 " %" PRId64 "\n", frame, sent, done);
    // Flushed per line: the benchmark stops this client with a signal.
    std::fflush(times.get());
}

int run(const Options& options) {
    Window window;
    if (!window.open(options.at)) {
        std::fprintf(stderr, "cannot open the window\n");
        return 1;
    }
    const File times(options.timesPath ? std::fopen(options.timesPath, "w") : nullptr);
    if (options.timesPath && !times) return 1;
    const std::int64_t firstSent = monotonicNs();
    window.paint(0);
    window.sync();
    writeRepaint(times, 0, firstSent, monotonicNs());
    const Position at = window.rootPosition();
    std::printf("ready %u %d %d\n", window.id(), at.x, at.y);
    std::fflush(stdout);
    const auto period = std::chrono::nanoseconds(1'000'000'000 / 60);
    auto deadline = std::chrono::steady_clock::now();
    for (std::uint32_t frame = 1; !stopRequested; ++frame) {
        if (!options.animate) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        deadline += period;
        std::this_thread::sleep_until(deadline);
        // Both times are kept: the server's damage may reach a magnifier
        // before this client hears back from its sync, so the sent time is
        // the one latency is measured from.
        const std::int64_t sent = monotonicNs();
        window.paint(frame);
        window.sync();
        writeRepaint(times, frame, sent, monotonicNs());
    }
    return 0;
}

std::optional<Options> parse(int argc, char** argv) {
    Options options;
    int i = 1;
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--animate" && argc > 2) {
        options.animate = true;
        options.timesPath = argv[2];
        i = 3;
    } else if (mode == "--static") {
        i = 2;
        if (argc > 2 && argv[2][0] != '-') options.timesPath = argv[i++];
    } else {
        return std::nullopt;
    }
    for (; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--at" && i + 1 < argc && std::sscanf(argv[i + 1], "%d,%d", &options.at.x, &options.at.y) == 2) {
            ++i;
        } else {
            return std::nullopt;
        }
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGTERM, [](int) { stopRequested = 1; });
    std::signal(SIGINT, [](int) { stopRequested = 1; });
    if (argc > 1 && std::string(argv[1]) == "--calibrate") return calibrate();
    if (const auto options = parse(argc, argv)) return run(*options);
    std::fprintf(stderr,
                 "usage: stage_pipeline_client --animate TIMES_FILE [--at X,Y] | --static [TIMES_FILE] [--at X,Y] | "
                 "--calibrate\n");
    return 2;
}

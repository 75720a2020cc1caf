// The whole-pipeline benchmark's source window, and its calibration.
//
//   stage_pipeline_client --animate TIMES_FILE   repaints a 1280x800 window
//       60 times a second by absolute deadline, writing one CLOCK_MONOTONIC
//       nanosecond time per repaint, taken once the server has carried the
//       repaint out (a round trip after it)
//   stage_pipeline_client --static               paints the window once, then idles
//   stage_pipeline_client --calibrate            prints the cost of copying a
//       1920x1080 BGRA frame in memory, the floor every frame of the stage pays
//
// The window modes print "ready <window id>" once the window is mapped and painted.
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
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 800;
volatile std::sig_atomic_t stopRequested = 0;

std::int64_t monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// One X connection with one mapped window and a graphics context.
class Window {
public:
    Window() : c_(xcb_connect(nullptr, nullptr)) {}
    ~Window() { xcb_disconnect(c_); }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    bool open() {
        if (xcb_connection_has_error(c_)) return false;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        window_ = xcb_generate_id(c_);
        const std::uint32_t values[] = {screen->black_pixel};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 100, 100, kWidth, kHeight, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
        const char title[] = "Vistrel pipeline source";
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            sizeof title - 1, title);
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

    // Fills the window with a colour that differs every frame: a moving band
    // over a background, so every repaint damages the whole window.
    void paint(std::uint32_t frame) {
        const std::uint32_t background = 0x203040 + (frame % 64) * 0x010101;
        xcb_change_gc(c_, gc_, XCB_GC_FOREGROUND, &background);
        const xcb_rectangle_t all{0, 0, kWidth, kHeight};
        xcb_poly_fill_rectangle(c_, window_, gc_, 1, &all);
        const std::uint32_t band = 0xF0C020;
        xcb_change_gc(c_, gc_, XCB_GC_FOREGROUND, &band);
        const xcb_rectangle_t bar{static_cast<std::int16_t>((frame * 8) % kWidth), 0, 40, kHeight};
        xcb_poly_fill_rectangle(c_, window_, gc_, 1, &bar);
    }

    // A round trip: the server has carried out everything sent before it.
    void sync() {
        std::unique_ptr<xcb_get_input_focus_reply_t, FreeDeleter> r(
            xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }

    xcb_window_t id() const { return window_; }

private:
    xcb_connection_t* c_ = nullptr;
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

int run(bool animate, const char* timesPath) {
    Window window;
    if (!window.open()) {
        std::fprintf(stderr, "cannot open the window\n");
        return 1;
    }
    window.paint(0);
    window.sync();
    std::printf("ready %u\n", window.id());
    std::fflush(stdout);
    std::FILE* times = animate ? std::fopen(timesPath, "w") : nullptr;
    if (animate && times == nullptr) return 1;
    const auto period = std::chrono::nanoseconds(1'000'000'000 / 60);
    auto deadline = std::chrono::steady_clock::now();
    for (std::uint32_t frame = 1; !stopRequested; ++frame) {
        if (!animate) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        deadline += period;
        std::this_thread::sleep_until(deadline);
        // The repaint's time is when it is sent: the server's damage may
        // reach the capture before this client hears back from its sync.
        const std::int64_t sent = monotonicNs();
        window.paint(frame);
        window.sync();
        std::fprintf(times, "%" PRId64 "\n", sent);
        std::fflush(times);
    }
    if (times != nullptr) std::fclose(times);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGTERM, [](int) { stopRequested = 1; });
    std::signal(SIGINT, [](int) { stopRequested = 1; });
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--calibrate") return calibrate();
    if (mode == "--static") return run(false, nullptr);
    if (mode == "--animate" && argc > 2) return run(true, argv[2]);
    std::fprintf(stderr, "usage: stage_pipeline_client --animate TIMES_FILE | --static | --calibrate\n");
    return 2;
}

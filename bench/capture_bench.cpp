// What a damaged frame costs the X11 capture, next to the memory copy of a
// frame of the same size on this machine. Starts its own Xvfb (1920x1080x24);
// another connection plays the application that draws.
//
//   CopyFrame/1080p        calibration: memcpy of one 1920x1080 BGRA frame
//   CaptureFullDamage      the whole 1080p window repainted: compose + MIT-SHM readback + copy out
//   CaptureSmallDamage     a 10x10 repaint of the same window
//
// CPU time is this process's (collecting damage, copying out); server_ms is
// the X server's CPU per frame (composing, writing the shared memory). On a
// shared machine wall time mostly measures waiting for a core.
//
// The goal: (CPU + server_ms of CaptureFullDamage) / CopyFrame CPU <= 2.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <memory>
#include <vector>

#include <unistd.h>
#include <xcb/xcb.h>

#include "XTestSession.hpp"
#include "x11/X11CaptureScene.hpp"
#include "x11/XConnection.hpp"
#include "x11/XReply.hpp"

namespace {

using vistrel::testing::XTestSession;
using namespace vistrel::x11;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

XTestSession* session = nullptr;

// The X server's own CPU time (user + system, seconds): on a shared machine
// the wall clock mostly measures waiting for a core, the server's CPU does not.
double serverCpuSeconds() {
    static int pid = -1;
    if (pid < 0) {
        // Our child called Xvfb.
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            if (!std::getline(stat, line)) continue;
            const auto close = line.rfind(')');
            if (close == std::string::npos || line.find("(Xvfb)") == std::string::npos) continue;
            std::istringstream rest(line.substr(close + 2));
            std::string state;
            int ppid = 0;
            rest >> state >> ppid;
            if (ppid == ::getpid()) pid = std::atoi(entry.path().filename().c_str());
        }
        if (pid < 0) return 0.0;
    }
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoul(field);
        if (i == 15) stime = std::stoul(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The drawing application: one full-screen window it fills on request.
class Painter {
public:
    explicit Painter(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
        xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        window_ = xcb_generate_id(c_);
        const std::uint32_t values[] = {0x203040, 1};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, s->root, 0, 0, kWidth, kHeight, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                          values);
        gc_ = xcb_generate_id(c_);
        xcb_create_gc(c_, gc_, window_, 0, nullptr);
        xcb_map_window(c_, window_);
        roundTrip();
    }
    ~Painter() { xcb_disconnect(c_); }
    void fill(int x, int y, int w, int h) {
        colour_ ^= 0x00FF00;
        xcb_change_gc(c_, gc_, XCB_GC_FOREGROUND, &colour_);
        const xcb_rectangle_t r{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                                static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h)};
        xcb_poly_fill_rectangle(c_, window_, gc_, 1, &r);
        roundTrip();
    }

private:
    void roundTrip() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

    xcb_connection_t* c_ = nullptr;
    xcb_window_t window_ = 0;
    xcb_gcontext_t gc_ = 0;
    std::uint32_t colour_ = 0x40A060;
};

void CopyFrame(benchmark::State& state) {
    const std::size_t bytes = static_cast<std::size_t>(kWidth) * kHeight * 4;
    std::vector<std::uint8_t> from(bytes, 0x5A), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// One damaged frame: wait for the damage report, compose, read back, hand out.
void captureLoop(benchmark::State& state, int damageWidth, int damageHeight) {
    Painter painter(session->display());
    auto connection = XConnection::open(session->display());
    X11CaptureScene::Options options;
    options.rootRect = {0, 0, kWidth, kHeight};
    options.pixelWidth = kWidth;
    options.pixelHeight = kHeight;
    auto created = X11CaptureScene::create(*connection, options);
    if (!created) {
        state.SkipWithError(created.error().message.c_str());
        return;
    }
    std::unique_ptr<X11CaptureScene> scene = std::move(created).value();
    auto first = scene->render();  // the initial whole picture
    std::int64_t frames = 0;
    double serverCpu = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        painter.fill(100, 100, damageWidth, damageHeight);
        const double serverBefore = serverCpuSeconds();
        state.ResumeTiming();
        vistrel::SharedPixelBuffer frame;
        while (!frame) {
            while (!scene->hasChanges()) {
                XReply<xcb_generic_event_t> event(xcb_wait_for_event(connection->get()));
                if (!event) {
                    state.SkipWithError("the X connection broke");
                    return;
                }
                scene->handleEvent(*event);
            }
            frame = scene->render();
        }
        benchmark::DoNotOptimize(frame.get());
        ++frames;
        state.PauseTiming();
        serverCpu += serverCpuSeconds() - serverBefore;
        state.ResumeTiming();
    }
    state.counters["frames"] = static_cast<double>(frames);
    // The server's share of a frame (compose and SHM write), in milliseconds.
    state.counters["server_ms"] = frames ? serverCpu * 1e3 / static_cast<double>(frames) : 0.0;
}

void CaptureFullDamage(benchmark::State& state) { captureLoop(state, kWidth - 100, kHeight - 100); }
void CaptureSmallDamage(benchmark::State& state) { captureLoop(state, 10, 10); }

BENCHMARK(CopyFrame)->Name("CopyFrame/1080p")->Unit(benchmark::kMillisecond);
BENCHMARK(CaptureFullDamage)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(CaptureSmallDamage)->Unit(benchmark::kMillisecond)->Iterations(500);

}  // namespace

int main(int argc, char** argv) {
    XTestSession::Options options;
    options.windowManager = XTestSession::WindowManager::none;
    XTestSession xsession(options);
    if (!xsession.isRunning()) {
        std::printf("[Vistrel] capture_bench: no X server: %s\n", xsession.error().c_str());
        std::fflush(stdout);
        return 1;
    }
    session = &xsession;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

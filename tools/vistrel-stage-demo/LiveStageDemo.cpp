// The live stage without the application shell: the stage controller on the
// X11 desktop backend (capture, stage panels, input hook), latched to one
// window, for trying the stage out and for whole-pipeline measurements.
#include "LiveStageDemo.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <xcb/xcb.h>

#include "DemoMainQueue.hpp"
#include "PngFile.hpp"
#include "geometry/WindowTargeting.hpp"
#include "orchestration/LiveStageWiring.hpp"
#include "model/ModeTable.hpp"
#include "model/VisionFilterMode.hpp"
#include "platform/DesktopWindows.hpp"
#include "platform/GlobalHotKeyService.hpp"
#include "platform/KeyboardEvent.hpp"
#include "stage/LiveStageController.hpp"
#include "x11/X11Desktop.hpp"
#include "x11/X11HotKeys.hpp"
#include "x11/X11StageInputHook.hpp"
#include "x11/XConnection.hpp"
#include "x11/XReply.hpp"

namespace vistrel::LiveStageDemo {

namespace {

// Written by the signal handler and polled by the `done` conditions in run(). The handler does not
// wake the queue, so a signal is noticed when the queue's short wait ends.
volatile std::sig_atomic_t signalled = 0;

void onSignal(int) { signalled = 1; }

// The prefix keeps messages apart from the bare screenshot paths that writeScreenshot prints on
// the same stream.
void say(const std::string& line) {
    std::printf("[Vistrel] %s\n", line.c_str());
    std::fflush(stdout);
}

constexpr std::uint32_t kExitHotKeyID = 11;

// Window 0 means none was given and parse refuses it. Without `seconds` the stage stays up until
// something else ends it.
struct Options {
    std::uint32_t window = 0;
    double zoom = 2.0;
    VisionFilterMode filter = VisionFilterMode::normal;
    std::optional<double> seconds;
    std::optional<std::filesystem::path> screenshotDir;
};

std::optional<Options> parse(int argc, char** argv) {
    Options o;
    bool haveWindow = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Each option takes a value, so a last argument standing alone is an error.
        if (i + 1 >= argc) return std::nullopt;
        const std::string value = argv[++i];
        char* end = nullptr;
        if (arg == "--window-id") {
            // Base 0 takes decimal as well as 0x-prefixed hexadecimal. Trailing characters leave
            // `end` short of the terminator and are refused.
            o.window = static_cast<std::uint32_t>(std::strtoul(value.c_str(), &end, 0));
            haveWindow = end && *end == '\0' && o.window != 0;
            if (!haveWindow) return std::nullopt;
        } else if (arg == "--zoom") {
            o.zoom = std::strtod(value.c_str(), &end);
            // Written as a negated comparison so that NaN is refused too. An empty value parses as
            // 0 and fails here, while "2x" fails because `end` stops at the x.
            if (!end || *end != '\0' || !(o.zoom >= 1.0)) return std::nullopt;
        } else if (arg == "--filter") {
            auto mode = modeFromRaw<VisionFilterMode>(value);
            if (!mode) return std::nullopt;
            o.filter = *mode;
        } else if (arg == "--seconds") {
            o.seconds = std::strtod(value.c_str(), &end);
            if (!end || *end != '\0' || !(*o.seconds > 0.0)) return std::nullopt;
        } else if (arg == "--screenshot-dir") {
            o.screenshotDir = value;
        } else {
            return std::nullopt;
        }
    }
    if (!haveWindow) return std::nullopt;
    return o;
}

// Looks the window up in the current on-screen list. An entry without bounds is passed over, since
// the target needs a rectangle; other missing fields fall back to 0 or an empty string.
std::optional<TargetWindowInfo> targetOf(const DesktopWindows& windows, std::uint32_t window) {
    for (const auto& entry : windows.onScreenWindows()) {
        if (entry.windowNumber != window || !entry.bounds) continue;
        TargetWindowInfo target;
        target.windowID = window;
        target.pid = entry.ownerPID.value_or(0);
        target.ownerName = entry.ownerName.value_or("");
        target.title = entry.windowName.value_or("");
        target.globalBounds = *entry.bounds;
        target.layer = entry.layer.value_or(0);
        return target;
    }
    return std::nullopt;
}

// What a person sees: the root window's pixels.
std::optional<PixelBuffer> screenshot(const x11::XConnection& connection) {
    xcb_connection_t* c = connection.get();
    const auto& screen = connection.screen();
    auto image = x11::fetchReply(c, xcb_get_image_reply,
                                 xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, connection.root(), 0, 0,
                                               screen.width_in_pixels, screen.height_in_pixels, ~0u));
    if (!image || image->depth < 24) return std::nullopt;
    const int width = screen.width_in_pixels;
    const int height = screen.height_in_pixels;
    const auto length = static_cast<std::size_t>(xcb_get_image_data_length(image.get()));
    // Insists on at least four bytes per pixel, which the copy below relies on. A 1920x1080 screen
    // needs 8294400 bytes; packed three-byte pixels would give 6220800 and be refused.
    if (length < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) return std::nullopt;
    PixelBuffer buffer = PixelBuffer::make(width, height);
    const std::uint8_t* data = xcb_get_image_data(image.get());
    // Derived from the reply's length rather than the width, so any padding at the end of a row is
    // stepped over.
    const std::size_t stride = length / static_cast<std::size_t>(height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = buffer.row(y);
        const std::uint8_t* source = data + stride * static_cast<std::size_t>(y);
        for (int x = 0; x < width; ++x) {
            row[x * 4 + 0] = source[x * 4 + 0];
            row[x * 4 + 1] = source[x * 4 + 1];
            row[x * 4 + 2] = source[x * 4 + 2];
            // The fourth byte of a depth 24 pixel carries no alpha, so the picture is made opaque
            // here.
            row[x * 4 + 3] = 255;
        }
    }
    return buffer;
}

// A failure is only reported, so a missing picture does not end the run or change its exit status.
void writeScreenshot(const x11::XConnection& connection, const std::filesystem::path& dir, const char* name) {
    auto pixels = screenshot(connection);
    if (!pixels) {
        say(std::string("could not read the screen for ") + name);
        return;
    }
    const auto path = dir / name;
    if (auto failure = PngFile::write(*pixels, path)) {
        say("could not write " + path.string() + ": " + *failure);
        return;
    }
    std::printf("%s\n", path.c_str());
    std::fflush(stdout);
}

}  // namespace

bool wanted(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--window-id") return true;
    }
    return false;
}

int run(int argc, char** argv) {
    const auto options = parse(argc, argv);
    if (!options) {
        say("usage: vistrel-stage-demo --window-id ID [--zoom Z] [--filter NAME] [--seconds S] "
            "[--screenshot-dir DIR]");
        return 2;
    }
    // Stays empty when no directory was asked for, which is what the later steps test before
    // taking a picture.
    std::filesystem::path shots;
    if (options->screenshotDir) {
        std::error_code error;
        std::filesystem::create_directories(*options->screenshotDir, error);
        // Made absolute so that the printed paths hold whatever directory the reader is in. The
        // is_directory test below also catches a directory that could not be created.
        shots = std::filesystem::absolute(*options->screenshotDir, error).lexically_normal();
        if (error || !std::filesystem::is_directory(shots)) {
            say("cannot use the screenshot directory " + options->screenshotDir->string());
            return 1;
        }
    }
    // In place before the stage comes up, so that a signal during the run leads through the normal
    // teardown below instead of killing the process.
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);

    // Made on this thread, which thereby becomes the main thread, and declared before the desktop
    // so that it is destroyed after it.
    DemoMainQueue queue;
    auto desktop = x11::X11Desktop::open(queue);
    if (!desktop) {
        say("cannot reach the X display");
        return 1;
    }
    const Platform platform = desktop->platform();
    if (!platform.capture || !platform.stagePanels || !platform.stageInput) {
        say("this X server or build lacks the stage's capture, panels or input hook");
        return 1;
    }
    Platform::install(platform);
    const auto target = targetOf(*platform.windows, options->window);
    if (!target) {
        say("no window " + std::to_string(options->window) + " is on screen");
        return 1;
    }

    StageDependencies deps = stageDependenciesOf(platform);
    const WindowTargeting targeting = windowTargetingOf(platform);
    // Both closures hold their own copy of `targeting`, so they do not depend on this local
    // variable.
    deps.findPIDUnderGlobalPoint = [targeting](Point p) { return targeting.findPIDUnderGlobalPoint(p); };
    deps.visibleAmbientGlobalRects = [targeting] { return targeting.visibleAmbientGlobalRects(); };
    auto controller = std::make_unique<LiveStageController>(std::move(deps));

    // Captured by reference in the hot key handler and in onEscape, and polled by the waits below.
    bool exitRequested = false;
    // F3 ends the demo as it ends a latch in the application.
    platform.hotKeys->setPressHandler([&](std::uint32_t id) {
        if (id == kExitHotKeyID) exitRequested = true;
    });
    const auto f3 = platform.hotKeys->registerHotKey(kExitHotKeyID, KeyCode::f3, 0);

    StageStartOptions start;
    start.target = target;
    start.extraZoom = options->zoom;
    start.prefs.filter = options->filter;
    start.onEscape = [&] { exitRequested = true; };
    controller->startStage(start);

    auto* hook = desktop->stageInput();
    // The stage comes up through work on this queue, so the queue has to be pumped here. The wait
    // ends early once a stream is adopted and the input hook is installed, or when an exit is
    // asked for.
    queue.runUntil([&] { return signalled || exitRequested || (controller->hasAdoptedStream() && hook->isInstalled()); },
                   10.0);
    // The wait can also end by timeout or signal, so the state is checked again. Going on needs an
    // active stage with a stream.
    if (!controller->isActive() || !controller->hasAdoptedStream()) {
        say("the stage did not come up");
        controller.reset();
        return 1;
    }
    char line[96];
    std::snprintf(line, sizeof line, "stage live on window 0x%x at scale %.3f", options->window,
                  controller->snapshotCopy().effectiveScale);
    say(line);
    if (!shots.empty()) {
        // Keeps the stage running for up to a second before its picture is taken; an exit request
        // cuts this short, but the picture is still attempted.
        queue.runUntil([&] { return signalled != 0 || exitRequested; }, 1.0);
        writeScreenshot(desktop->connection(), shots, "stage-live.png");
    }
    // Also ends if the stage goes inactive by itself. Without --seconds the limit is 1e9 seconds,
    // about 31 years, which serves as no limit.
    queue.runUntil([&] { return signalled != 0 || exitRequested || !controller->isActive(); },
                   options->seconds.value_or(1e9));
    controller->stopStage(StageStop::silent);
    // The condition never holds, so this pumps the queue for the full 0.1 s and lets work queued
    // by the stop run before the second picture.
    queue.runUntil([] { return false; }, 0.1);
    if (!shots.empty()) writeScreenshot(desktop->connection(), shots, "stage-after.png");
    // The reference is empty if F3 could not be registered; the run goes on without it, and there
    // is then nothing to release.
    if (f3.reference) platform.hotKeys->unregisterHotKey(*f3.reference);
    // Destroyed while the queue and the desktop still exist, and before the final message, so
    // "stage stopped" is printed only after the controller is gone.
    controller.reset();
    say("stage stopped");
    return 0;
}

}  // namespace vistrel::LiveStageDemo

#include "x11/X11CpuCanvasBackend.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "x11/OverlayImageRasterizer.hpp"
#include "x11/X11PresentStats.hpp"
#include "x11/X11ShmPresenter.hpp"

namespace vistrel::x11 {

namespace {

constexpr auto kPresentPeriod = std::chrono::nanoseconds(1'000'000'000 / 60);

// Half the processors, at most four. A frame of a full-HD screen takes one
// thread about 2 ms; a second thread on a two-core machine shortens that
// less than it costs, since it waits behind the X server (which draws every
// frame too) and wakes and sleeps each frame, and an audio engine beside
// the magnifier needs a core of its own.
int drawingThreads() {
    const unsigned processors = std::thread::hardware_concurrency();
    return std::clamp(static_cast<int>(processors / 2), 1, 4);
}

// Turns the drawn cursor's root-pixel snapshot into the canvas's sprite,
// sharing the cursor image rather than copying it.
CpuCursorSprite spriteOf(const X11DrawnCursor::Snapshot& snapshot, Point windowRootOrigin) {
    CpuCursorSprite sprite;
    if (!snapshot.position || !snapshot.image) return sprite;
    const auto& image = snapshot.image;
    sprite.position = Point{snapshot.position->x - windowRootOrigin.x, snapshot.position->y - windowRootOrigin.y};
    sprite.width = image->width;
    sprite.height = image->height;
    sprite.hotspotX = image->hotspotX;
    sprite.hotspotY = image->hotspotY;
    sprite.argb = std::shared_ptr<const std::vector<std::uint32_t>>(image, &image->argb);
    return sprite;
}

}  // namespace

std::shared_ptr<CpuStageCanvasBackend> X11CpuCanvasBackend::create(const Options& options) {
    std::shared_ptr<CpuFramePresenter> presenter = X11ShmPresenter::open(options.displayName, options.window);
    if (!presenter) return nullptr;
    auto backend = std::make_shared<CpuStageCanvasBackend>(std::move(presenter),
                                                           CpuStageExecutor::Options{.threads = drawingThreads()});
    // Xvfb and software servers never throttle a put, so without a deadline
    // a busy capture would present as fast as the processor allows.
    if (options.pacing == PresentPacing::sixtyHertz) backend->setPresentInterval(kPresentPeriod);
    backend->setCaptionRasterizer(&OverlayImageRasterizer::caption);
    if (std::shared_ptr<X11PresentStats> stats = X11PresentStats::fromEnvironment()) {
        backend->setPresentListener([stats](const SharedPixelBuffer& frame) {
            stats->record(frame ? frame->changeTimeNs : 0);
        });
    }
    if (const X11DrawnCursor* cursor = options.drawnCursor) {
        backend->setCursorSource(
            [cursor, origin = options.windowRootOrigin] { return spriteOf(cursor->snapshot(), origin); });
    }
    return backend;
}

}  // namespace vistrel::x11

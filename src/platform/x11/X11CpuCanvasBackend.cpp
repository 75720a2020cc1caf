#include "x11/X11CpuCanvasBackend.hpp"

#include <mutex>

#include "x11/X11ShmPresenter.hpp"

namespace vistrel::x11 {

namespace {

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
    auto backend = std::make_shared<CpuStageCanvasBackend>(std::move(presenter));
    if (const X11DrawnCursor* cursor = options.drawnCursor) {
        backend->setCursorSource(
            [cursor, origin = options.windowRootOrigin] { return spriteOf(cursor->snapshot(), origin); });
    }
    return backend;
}

}  // namespace vistrel::x11

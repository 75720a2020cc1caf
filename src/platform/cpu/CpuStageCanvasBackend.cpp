/*
 * Compares the settings, cursor and latest frame with what the picture was last drawn from, then
 * redraws and presents only the areas that differ. createTexture stores the frame, beginFrame
 * picks the memory to draw into, draw fills pendingAreas_ and present walks that list, so they
 * must run in this order. drawn_ records what the picture holds; resetting it is how lost or
 * replaced contents force a full redraw. mutex_ covers only the settings that other threads write,
 * and is released before pixels are drawn.
 */
#include "platform/cpu/CpuStageCanvasBackend.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/cpu/CpuOverlayPainter.hpp"

namespace vistrel {

namespace {

// NaN, infinite and out-of-range sizes fail the range test and give 1, so the picture has at least
// one pixel each way. 100.5 points at scale 1.25 is 125.625, which gives 126.
int pixels(double points, double scale) {
    const double v = std::round(points * scale);
    return v >= 1.0 && v < 1e6 ? static_cast<int>(v) : 1;
}

std::uint8_t toByte(double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

// Sorted, with overlapping and touching ranges joined; empty ones dropped.
std::vector<CpuRowRange> mergedRows(std::vector<CpuRowRange> ranges) {
    std::erase_if(ranges, [](const CpuRowRange& r) { return r.isEmpty(); });
    std::sort(ranges.begin(), ranges.end(), [](const auto& a, const auto& b) { return a.begin < b.begin; });
    std::vector<CpuRowRange> out;
    for (const auto& r : ranges) {
        // After sorting by begin, only the last range kept can meet the next one. [0, 10), [10,
        // 20), [30, 40) become [0, 20) and [30, 40).
        if (!out.empty() && r.begin <= out.back().end) {
            out.back().end = std::max(out.back().end, r.end);
        } else {
            out.push_back(r);
        }
    }
    return out;
}

}  // namespace

CpuStageCanvasBackend::CpuStageCanvasBackend(std::shared_ptr<CpuFramePresenter> presenter,
                                             CpuStageExecutor::Options options)
    : presenter_(std::move(presenter)), executor_(options) {}

void CpuStageCanvasBackend::setCursorSource(CursorSource source) {
    std::lock_guard lock(mutex_);
    cursorSource_ = std::move(source);
}

void CpuStageCanvasBackend::setRedrawRequest(RedrawRequest request) {
    std::lock_guard lock(mutex_);
    redrawRequest_ = std::move(request);
}

void CpuStageCanvasBackend::cursorChanged() { requestRedraw(); }

void CpuStageCanvasBackend::invalidate() {
    {
        std::lock_guard lock(mutex_);
        // Set before the request, so that a draw it starts at once already sees the flag.
        invalidated_ = true;
    }
    requestRedraw();
}

void CpuStageCanvasBackend::requestRedraw() {
    RedrawRequest request;
    {
        std::lock_guard lock(mutex_);
        // Copied under the lock and called after it: the request may run code that takes mutex_
        // again, and std::mutex is not recursive.
        request = redrawRequest_;
    }
    if (request) request();
}

void CpuStageCanvasBackend::configureDrawable(Size viewSize, double backingScale) {
    std::lock_guard lock(mutex_);
    viewSize_ = viewSize;
    scale_ = backingScale > 0.0 ? backingScale : 1.0;
}

void CpuStageCanvasBackend::setOverlays(const StageOverlays& overlays) {
    {
        std::lock_guard lock(mutex_);
        if (overlays_ == overlays) return;
        overlays_ = overlays;
    }
    // Overlays alone do not make the canvas draw; a moved halo or rail must
    // still reach the screen.
    requestRedraw();
}

// There is no texture cache: the executor reads the captured frame in
// place. The frame of the last draw stays referenced, so that the next
// draw can tell a new frame from the same one.
void CpuStageCanvasBackend::flushTextureCache() {}

bool CpuStageCanvasBackend::createTexture(const SharedPixelBuffer& frame) {
    if (!frame || frame->isEmpty()) return false;
    frame_ = frame;
    return true;
}

bool CpuStageCanvasBackend::beginFrame() {
    // Cleared first, so a draw that returns early leaves present with nothing to send.
    pendingAreas_.clear();
    Size viewSize;
    double scale = 1.0;
    {
        std::lock_guard lock(mutex_);
        viewSize = viewSize_;
        scale = scale_;
    }
    const int width = pixels(viewSize.width, scale);
    const int height = pixels(viewSize.height, scale);
    CpuSurface surface = presenter_ ? presenter_->drawingSurface(width, height) : CpuSurface{};
    if (surface.isEmpty()) {
        // The own buffer is kept while its size holds; fresh memory would reset drawn_ below and
        // cost a full redraw.
        if (ownPicture_.width != width || ownPicture_.height != height) ownPicture_ = PixelBuffer::make(width, height);
        surface = CpuSurface::of(ownPicture_);
    }
    // Other memory, or the same memory at another size, holds nothing drawn.
    if (surface.bytes != picture_.bytes || surface.width != picture_.width || surface.height != picture_.height) {
        drawn_.reset();
    }
    picture_ = surface;
    return true;
}

PixelBuffer CpuStageCanvasBackend::picture() const {
    PixelBuffer copy = PixelBuffer::make(picture_.width, picture_.height);
    for (int y = 0; y < picture_.height; ++y) {
        std::memcpy(copy.row(y), picture_.row(y), static_cast<std::size_t>(picture_.width) * 4);
    }
    return copy;
}

void CpuStageCanvasBackend::draw(const StageUniforms& uniforms) {
    Drawn now;
    CursorSource cursorSource;
    {
        std::lock_guard lock(mutex_);
        now.overlays = overlays_;
        now.viewSize = viewSize_;
        now.scale = scale_;
        cursorSource = cursorSource_;
        // Clearing the flag loses nothing if the draw returns below for want of a frame: drawn_
        // stays empty until a draw completes.
        if (invalidated_) drawn_.reset();
        invalidated_ = false;
    }
    now.frame = frame_;
    now.uniforms = uniforms;
    if (cursorSource) now.cursor = cursorSource();
    // An overlay-only canvas (the beacon) draws without a frame.
    if (!now.frame && !now.overlays.frameHidden) return;
    // Must come before drawn_ is replaced, as it compares against the old state.
    pendingAreas_ = areasToRedraw(now);
    for (const CpuArea& area : pendingAreas_) redraw(now, area);
    // Recorded even when no area changed: if frame 7 alters no output pixel, frame 8 still counts
    // as the successor of the frame in drawn_.
    drawn_ = std::move(now);
}

void CpuStageCanvasBackend::present() {
    // A draw that changed nothing presents nothing: an idle stage costs no
    // transfer and no wake-up of the server.
    if (!presenter_ || pendingAreas_.empty()) return;
    pacer_.awaitPresent(drawn_ && drawn_->frame ? drawn_->frame->changeTimeNs : 0);
    for (const CpuArea& area : pendingAreas_) presenter_->present(picture_, area);
    ++presents_;
    if (presentListener_) presentListener_(drawn_ ? drawn_->frame : nullptr);
}

void CpuStageCanvasBackend::presentAgain() {
    // Sends the whole picture without pacing, counting or telling the listener.
    if (!presenter_ || !drawn_ || picture_.isEmpty()) return;
    presenter_->present(picture_, CpuArea{{0, picture_.height}, {0, picture_.width}});
}

const PixelBuffer* CpuStageCanvasBackend::captionImageFor(const StageOverlays::Caption& caption, double scale) {
    if (caption.hidden || !captionRasterizer_) return nullptr;
    // redraw asks once per area, so the cache spares a rasterisation for each. An empty result is
    // cached too, and is not retried until the caption or the scale changes. The returned pointer
    // aims into captionImage_ and lasts until that is replaced.
    if (!captionImage_ || captionImage_->caption != caption || captionImage_->scale != scale) {
        captionImage_ = CaptionImage{caption, scale, captionRasterizer_(caption, scale)};
    }
    return captionImage_->image.isEmpty() ? nullptr : &captionImage_->image;
}

// The output pixels a new frame changes: only those reading the box where it
// differs from the frame on screen, when it is that frame's successor in
// the same stream; everything otherwise.
CpuArea CpuStageCanvasBackend::frameChangeArea(const Drawn& old, const Drawn& now) {
    const CpuArea all{{0, picture_.height}, {0, picture_.width}};
    if (!old.frame || !now.frame) return all;
    const PixelBuffer& before = *old.frame;
    const PixelBuffer& after = *now.frame;
    // changedBox relates a frame only to the one directly before it: from 41 to 42 it suffices,
    // from 41 to 43 the changes of 42 would be missed. Sequence 0 never qualifies.
    if (after.sequence == 0 || after.sequence != before.sequence + 1 || after.width != before.width ||
        after.height != before.height || after.bytesPerRow != before.bytesPerRow) {
        return all;
    }
    return executor_.areaReading(after, after.changedBox, now.uniforms, picture_.width, picture_.height);
}

std::vector<CpuArea> CpuStageCanvasBackend::areasToRedraw(const Drawn& now) {
    const CpuArea all{{0, picture_.height}, {0, picture_.width}};
    if (!drawn_) return {all};
    const Drawn& old = *drawn_;
    const StageOverlays& a = old.overlays;
    const StageOverlays& b = now.overlays;
    // Past this test the uniforms are known to be equal, so frameChangeArea can map the box with
    // the new ones alone.
    if (!(old.uniforms == now.uniforms) || old.viewSize != now.viewSize || old.scale != now.scale ||
        a.rootBackground != b.rootBackground || a.frameHidden != b.frameHidden || a.border != b.border) {
        return {all};
    }
    const CpuOverlayPainter painter(now.viewSize, now.scale);
    const int h = picture_.height;
    std::vector<CpuRowRange> rows;
    // Old and new rows both count, the old to remove the overlay and the new to draw it. A halo
    // moving from rows [100, 140) to [120, 160) redraws [100, 160) after merging.
    if (a.rail != b.rail) {
        rows.push_back(painter.railRows(a.rail, h));
        rows.push_back(painter.railRows(b.rail, h));
    }
    if (a.halo != b.halo) {
        rows.push_back(painter.haloRows(a.halo, h));
        rows.push_back(painter.haloRows(b.halo, h));
    }
    if (a.caption != b.caption) {
        rows.push_back(painter.captionRows(a.caption, h));
        rows.push_back(painter.captionRows(b.caption, h));
    }
    if (old.cursor != now.cursor) {
        rows.push_back(CpuOverlayPainter::cursorRows(old.cursor, h));
        rows.push_back(CpuOverlayPainter::cursorRows(now.cursor, h));
    }
    std::vector<CpuArea> areas;
    for (const CpuRowRange& r : mergedRows(std::move(rows))) areas.push_back({r, {0, picture_.width}});
    if (old.frame != now.frame) {
        const CpuArea changed = frameChangeArea(old, now).clippedTo(picture_.width, picture_.height);
        if (changed == all) return {all};
        // Not merged with the row ranges, so pixels that lie in both are drawn and sent twice.
        if (!changed.isEmpty()) areas.push_back(changed);
    }
    return areas;
}

// The frame or background overwrites the area before the overlays go on top, which is how a moved
// overlay vanishes from its old place. draw has already made sure that now.frame is set unless
// frameHidden is.
void CpuStageCanvasBackend::redraw(const Drawn& now, CpuArea area) {
    if (now.overlays.frameHidden) {
        // A beacon canvas: the view's own background instead of the frame.
        const RGBAColor& c = now.overlays.rootBackground;
        // Red 1, green 0.5, blue 0 gives 0xFFFF8000, which a little-endian processor stores in the
        // order B, G, R, A.
        const std::uint32_t bgra = 0xFF000000u | (std::uint32_t{toByte(c.red)} << 16) |
                                   (std::uint32_t{toByte(c.green)} << 8) | std::uint32_t{toByte(c.blue)};
        for (int y = area.rows.begin; y < area.rows.end; ++y) {
            std::uint8_t* row = picture_.row(y);
            for (int x = area.columns.begin; x < area.columns.end; ++x)
                std::memcpy(row + static_cast<std::size_t>(x) * 4, &bgra, 4);
        }
    } else {
        executor_.execute(*now.frame, now.uniforms, picture_, area);
    }
    CpuOverlayPainter painter(now.viewSize, now.scale);
    painter.setCaptionImage(captionImageFor(now.overlays.caption, now.scale));
    painter.paint(picture_, now.overlays, now.cursor, area);
}

}  // namespace vistrel

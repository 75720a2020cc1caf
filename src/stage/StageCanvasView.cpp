/*
 * Keeps the newest frame, uniforms and overlays of one canvas and has a backend draw them.
 * Submitted frames replace each other under stateLock_ and queue at most one draw, which copies
 * the state on the render queue and works from that copy. Overlay changes take a separate path:
 * they edit overlays_ on the main thread and are pushed whole to the backend, which can ask for a
 * redraw in return. After a burst of presents, a timer on the main queue has the last picture
 * presented once more.
 */
#include "stage/StageCanvasView.hpp"

#include <utility>

#include "platform/MainQueue.hpp"
#include "platform/StageCanvasBackend.hpp"
#include "stage/StageOverlayGeometry.hpp"
#include "stage/StageTransform.hpp"

namespace vistrel {

namespace {

// Presents closer than this count as a burst; a burst is over once none has
// come for this long.
constexpr double kPresentPauseSeconds = 0.15;

}  // namespace

std::shared_ptr<StageCanvasView> StageCanvasView::make(Size viewSize, std::shared_ptr<StageCanvasBackend> backend,
                                                       MainQueue& mainQueue, double mainScreenBackingScale) {
    auto view = std::shared_ptr<StageCanvasView>(
        new StageCanvasView(viewSize, std::move(backend), mainQueue, mainScreenBackingScale));
    // Set here and not in the constructor, because a weak reference exists only once a shared_ptr
    // owns the view. It is weak since the view owns the backend: a strong one would keep both
    // alive forever.
    view->backend_->setRedrawRequest([weak = std::weak_ptr<StageCanvasView>(view)] {
        if (auto strong = weak.lock()) strong->redrawIfShowing();
    });
    return view;
}

StageCanvasView::StageCanvasView(Size viewSize, std::shared_ptr<StageCanvasBackend> backend, MainQueue& mainQueue,
                                 double mainScreenBackingScale)
    : viewSize_(viewSize), backend_(std::move(backend)), mainQueue_(mainQueue) {
    overlays_.border.path = StageOverlayGeometry::borderPath(viewSize_);
    overlays_.caption.textContentsScale = mainScreenBackingScale;
    backend_->configureDrawable(viewSize_, mainScreenBackingScale);
    backend_->setOverlays(overlays_);
}

StageCanvasView::~StageCanvasView() {
    // A draw holds the view while it runs, so the last reference can go on
    // the render queue itself. A queue cannot join its own thread: hand it to
    // the main queue, which destroys it once this draw has returned.
    if (renderQueue_->isCurrent()) {
        mainQueue_.async([queue = std::shared_ptr<SerialQueue>(std::move(renderQueue_))] {});
    }
}

void StageCanvasView::configureDrawable(double screenBackingScale) {
    overlays_.caption.textContentsScale = screenBackingScale;
    backend_->configureDrawable(viewSize_, screenBackingScale);
    pushOverlays();
}

void StageCanvasView::updateBorder(bool showChrome) {
    overlays_.border.hidden = !showChrome;
    // The path is refreshed only when shown; a hidden border keeps its old one.
    if (showChrome) overlays_.border.path = StageOverlayGeometry::borderPath(viewSize_);
    pushOverlays();
}

void StageCanvasView::updateUniforms(const StageUniforms& uniforms, RenderTrigger trigger) {
    bool holdsFrame = false;
    {
        std::lock_guard lock(stateLock_);
        latestUniforms_ = uniforms;
        holdsFrame = holdsFrameLocked();
    }
    // Called after the lock is released, because scheduleRender takes the same non-recursive
    // mutex. With RenderTrigger::none the uniforms simply wait for the next draw.
    if (trigger == RenderTrigger::renderIfFrameHeld && holdsFrame) scheduleRender(nullptr);
}

void StageCanvasView::submitPixelBuffer(SharedPixelBuffer buffer, const StageUniforms& uniforms,
                                        FirstFrameCallback onFirstFrame) {
    submitFrame(std::move(buffer), CaptureSurfaceFrame{}, uniforms, std::move(onFirstFrame));
}

// Pixels and surface are replaced together, even by empty values, so a draw never pairs the pixels
// of one frame with the surface of another.
void StageCanvasView::submitFrame(SharedPixelBuffer buffer, CaptureSurfaceFrame surface,
                                  const StageUniforms& uniforms, FirstFrameCallback onFirstFrame) {
    SharedPixelBuffer previous;
    CaptureSurfaceFrame previousSurface;
    {
        std::lock_guard lock(stateLock_);
        previous = std::exchange(latestPixelBuffer_, std::move(buffer));
        previousSurface = std::exchange(latestSurface_, std::move(surface));
        latestUniforms_ = uniforms;
    }
    // The replaced frame is released here, outside the lock.
    previous.reset();
    previousSurface = {};
    scheduleRender(std::move(onFirstFrame));
}

void StageCanvasView::scheduleRender(FirstFrameCallback onFirstFrame) {
    {
        std::lock_guard lock(stateLock_);
        // The queued draw will pick up the newest state anyway: three frames submitted before it
        // runs lead to one draw, of the third.
        if (renderScheduled_) return;
        renderScheduled_ = true;
    }
    // The weak reference lets a view be destroyed with a draw still queued; that draw then does
    // nothing.
    renderQueue_->async([weak = weak_from_this(), callback = std::move(onFirstFrame)] {
        if (auto view = weak.lock()) view->renderLatest(callback);
    });
}

void StageCanvasView::renderLatest(const FirstFrameCallback& onFirstFrame) {
    SharedPixelBuffer buffer;
    CaptureSurfaceFrame surface;
    StageUniforms uniforms;
    bool firstFrameShown = false;
    bool drawsWithoutFrame = false;
    {
        std::lock_guard lock(stateLock_);
        // Cleared in the same locked section that copies the state. A frame arriving after it
        // queues a new draw; if the flag were cleared only after drawing, that frame could stay
        // unseen.
        renderScheduled_ = false;
        buffer = latestPixelBuffer_;
        surface = latestSurface_;
        uniforms = latestUniforms_;
        firstFrameShown = hasRenderedFirstFrame_;
        drawsWithoutFrame = drawsWithoutFrame_;
    }
    // The frame stays stored, so a later redraw can still show it.
    if (!backend_->isReady()) return;
    if (!buffer && !surface) {
        // Only an overlay-only canvas draws without a frame; it has no first
        // frame to report.
        if (drawsWithoutFrame && backend_->beginFrame()) {
            backend_->draw(uniforms);
            backend_->present();
            notePresented();
        }
        return;
    }
    // This must come before the pixelsWanted test below, as it settles whether the surface or its
    // pixels are used.
    const std::optional<Size> texturePixels = prepareTexture(buffer, surface);
    if (!texturePixels) return;
    if (surface && surface.surface->pixelsWanted()) {
        // Drawn from read-back pixels: only the part this draw shows need be read.
        surface.surface->setAreaOfInterest(StageTransform::framePixelsShown(
            uniforms, static_cast<int>(texturePixels->width), static_cast<int>(texturePixels->height)));
    }
    if (!backend_->beginFrame()) return;
    // The program sharpens in texture pixels, not capture points.
    uniforms.texSize = {static_cast<float>(texturePixels->width), static_cast<float>(texturePixels->height)};
    // Only the local copy has the new texSize; latestUniforms_ keeps what the caller passed.
    backend_->draw(uniforms);
    backend_->present();
    notePresented();
    // Reached only after a real present, so a draw skipped earlier leaves the first frame still to
    // be reported.
    if (firstFrameShown) return;
    {
        std::lock_guard lock(stateLock_);
        hasRenderedFirstFrame_ = true;
    }
    if (onFirstFrame) mainQueue_.async(onFirstFrame);
}

void StageCanvasView::notePresented() {
    const double now = mainQueue_.now();
    {
        std::lock_guard lock(stateLock_);
        // Presents at 1.00 s and 1.10 s are close, a next one at 1.30 s is not. The negative start
        // value keeps the very first present from counting.
        const bool close = lastPresentAt_ >= 0.0 && now - lastPresentAt_ < kPresentPauseSeconds;
        lastPresentAt_ = now;
        // The exchange runs only for a close present, so a lone one arms nothing. When the flag
        // was already set, a check is pending and no second one is started.
        if (!close || std::exchange(pauseCheckArmed_, true)) return;
    }
    mainQueue_.asyncAfter(kPresentPauseSeconds, [weak = weak_from_this()] {
        if (auto view = weak.lock()) view->checkPresentsPaused();
    });
}

void StageCanvasView::checkPresentsPaused() {
    double waitMore = 0.0;
    {
        std::lock_guard lock(stateLock_);
        // Measured from the newest present: with the last at 2.00 s and the check at 2.10 s,
        // another 0.05 s remain.
        waitMore = lastPresentAt_ + kPresentPauseSeconds - mainQueue_.now();
        // Disarmed under the lock that guards the time, so a present arriving later can arm a
        // fresh check.
        if (waitMore <= 0.0) pauseCheckArmed_ = false;
    }
    if (waitMore > 0.0) {
        mainQueue_.asyncAfter(waitMore, [weak = weak_from_this()] {
            if (auto view = weak.lock()) view->checkPresentsPaused();
        });
        return;
    }
    // Backend drawing belongs to the render queue, so the repeat is sent there. It does not pass
    // through notePresented and therefore cannot start another burst by itself.
    renderQueue_->async([weak = weak_from_this()] {
        if (auto view = weak.lock(); view && view->backend_->isReady()) view->backend_->presentAgain();
    });
}

std::optional<Size> StageCanvasView::prepareTexture(const SharedPixelBuffer& buffer,
                                                   const CaptureSurfaceFrame& surface) {
    // The surface is tried first; when binding fails, the same frame's pixels serve as the
    // fallback.
    if (surface && backend_->bindSurface(surface)) {
        // Nothing else draws this stream's frames, so the capture may stop
        // reading them back.
        surface.surface->setPixelsWanted(false);
        return Size{static_cast<double>(surface.surface->width()), static_cast<double>(surface.surface->height())};
    }
    // Drawn from pixels: the capture must go on reading them back. When its
    // last frames came without, it sends the whole picture next, and this
    // frame is skipped.
    if (surface) surface.surface->setPixelsWanted(true);
    // An empty result makes renderLatest return before beginFrame, so nothing new is presented.
    if (!buffer || buffer->width < 1 || buffer->height < 1) return std::nullopt;
    if (!backend_->createTexture(buffer)) return std::nullopt;
    return Size{static_cast<double>(buffer->width), static_cast<double>(buffer->height)};
}

// The frame is moved into locals that outlive the locked section, so its release happens outside
// the lock, after the texture cache is flushed.
void StageCanvasView::clearBuffer() {
    SharedPixelBuffer dropped;
    CaptureSurfaceFrame droppedSurface;
    {
        std::lock_guard lock(stateLock_);
        dropped = std::move(latestPixelBuffer_);
        latestPixelBuffer_ = nullptr;
        droppedSurface = std::exchange(latestSurface_, CaptureSurfaceFrame{});
        hasRenderedFirstFrame_ = false;
    }
    backend_->flushTextureCache();
}

// An overlay that is switched off keeps its last geometry, and the halo and rail are set
// independently of each other.
void StageCanvasView::updateCursorOverlay(Point p, CursorOverlayFlags flags) {
    overlays_.rail.hidden = !flags.showRail;
    if (flags.showRail) overlays_.rail.frame = StageOverlayGeometry::railFrame(p, viewSize_.width);
    overlays_.halo.hidden = !flags.showHalo;
    if (flags.showHalo) overlays_.halo.circleBounds = StageOverlayGeometry::haloBounds(p);
    pushOverlays();
}

void StageCanvasView::setCaptionBanner(const std::optional<std::string>& text) {
    if (!text || text->empty()) {
        overlays_.caption.hidden = true;
    } else {
        // Both frames depend on the text and the view's width, so they are computed anew for each
        // caption.
        const auto banner = StageOverlayGeometry::captionBanner(viewSize_.width, *text);
        overlays_.caption.hidden = false;
        overlays_.caption.bannerFrame = banner.bannerFrame;
        overlays_.caption.textFrame = banner.textFrame;
        overlays_.caption.text = *text;
    }
    pushOverlays();
}

void StageCanvasView::hideCaptionBanner() {
    overlays_.caption.hidden = true;
    pushOverlays();
}

void StageCanvasView::makeOverlayOnly() {
    {
        // Locked because the render queue reads this flag; overlays_ below belongs to the main
        // thread and needs no lock.
        std::lock_guard lock(stateLock_);
        drawsWithoutFrame_ = true;
    }
    overlays_.rootBackground = RGBAColor::clear();
    overlays_.frameHidden = true;
    overlays_.border.hidden = true;
    pushOverlays();
}

void StageCanvasView::pushOverlays() { backend_->setOverlays(overlays_); }

// Runs when the backend asks for a redraw. A canvas with neither a frame nor overlay-only mode has
// nothing to show, so no draw is queued.
void StageCanvasView::redrawIfShowing() {
    bool showing = false;
    {
        std::lock_guard lock(stateLock_);
        showing = holdsFrameLocked() || drawsWithoutFrame_;
    }
    if (showing) scheduleRender(nullptr);
}

StageUniforms StageCanvasView::latestUniforms() const {
    std::lock_guard lock(stateLock_);
    return latestUniforms_;
}

SharedPixelBuffer StageCanvasView::latestPixelBuffer() const {
    std::lock_guard lock(stateLock_);
    return latestPixelBuffer_;
}

// True from queuing until the draw starts, not until it ends, since renderLatest clears the flag
// first.
bool StageCanvasView::renderScheduled() const {
    std::lock_guard lock(stateLock_);
    return renderScheduled_;
}

// Turns false again after clearBuffer, until the next frame has been presented.
bool StageCanvasView::hasRenderedFirstFrame() const {
    std::lock_guard lock(stateLock_);
    return hasRenderedFirstFrame_;
}

}  // namespace vistrel

/*
 * Stands in for a drawing backend, recording draws and logging calls made on the wrong thread or
 * out of order. A draw starts with createTexture() or bindSurface(), goes on through beginFrame()
 * and draw(), and ends with present(), which drops the frame and clears inDraw_. mutex_ guards the
 * recorded state and is not recursive, so requireRenderThread() releases it before its callers
 * lock it. With holdDraws(), waitForHeldDraw() and releaseDraws() a test can stop a draw midway in
 * createTexture().
 */
#include "FakeCanvasBackend.hpp"

#include <algorithm>

namespace vistrel::testing {

void FakeCanvasBackend::configureDrawable(Size viewSize, double backingScale) {
    log_.requireMainThread(mainQueue_, "StageCanvasBackend::configureDrawable");
    std::lock_guard lock(mutex_);
    // Scales the view to pixels and keeps each side at least 1: 800 by 600 at scale 2 gives 1600
    // by 1200, and an empty view gives 1 by 1.
    drawableSize_ = {std::max(viewSize.width * backingScale, 1.0), std::max(viewSize.height * backingScale, 1.0)};
}

void FakeCanvasBackend::setOverlays(const StageOverlays& overlays) {
    log_.requireMainThread(mainQueue_, "StageCanvasBackend::setOverlays");
    std::lock_guard lock(mutex_);
    overlays_ = overlays;
}

void FakeCanvasBackend::flushTextureCache() {
    log_.requireMainThread(mainQueue_, "StageCanvasBackend::flushTextureCache");
    std::lock_guard lock(mutex_);
    ++flushCount_;
}

void FakeCanvasBackend::requireRenderThread(const char* what) {
    if (mainQueue_.isMainThread()) log_.record(std::string(what) + " called on the main thread");
    std::lock_guard lock(mutex_);
    // The first caller off the main thread normally sets the render thread, and calls from a
    // different thread are logged from then on.
    if (renderThread_ == std::thread::id{}) renderThread_ = std::this_thread::get_id();
    if (renderThread_ != std::this_thread::get_id()) {
        log_.record(std::string(what) + " called on a second render thread");
    }
}

bool FakeCanvasBackend::createTexture(const SharedPixelBuffer& frame) {
    requireRenderThread("StageCanvasBackend::createTexture");
    // The flag stays set until present(), so finding it already set means the previous draw has
    // not ended.
    if (inDraw_.exchange(true)) log_.record("two draws overlapped");
    {
        std::unique_lock lock(mutex_);
        waiting_ = true;
        held_.notify_all();
        // Waiting releases the mutex, so waitForHeldDraw() can see waiting_ and releaseDraws() can
        // clear holding_.
        held_.wait(lock, [this] { return !holding_; });
        waiting_ = false;
    }
    if (textureFails_.load()) {
        // Without this, the next draw would be logged as overlapping with one that failed before
        // it had a texture.
        inDraw_.store(false);
        return false;
    }
    std::lock_guard lock(mutex_);
    texture_ = frame;
    boundSurface_ = {};
    return true;
}

bool FakeCanvasBackend::bindSurface(const CaptureSurfaceFrame& frame) {
    requireRenderThread("StageCanvasBackend::bindSurface");
    ++bindAttempts_;
    if (!frame) log_.record("bindSurface without a surface");
    // Refusing before inDraw_ is taken lets the caller turn to createTexture() for the same frame
    // without logging an overlap.
    if (!bindsSurfaces_.load()) return false;
    if (inDraw_.exchange(true)) log_.record("two draws overlapped");
    std::lock_guard lock(mutex_);
    texture_.reset();
    boundSurface_ = frame;
    return true;
}

bool FakeCanvasBackend::beginFrame() {
    requireRenderThread("StageCanvasBackend::beginFrame");
    std::lock_guard lock(mutex_);
    // Only an overlay-only canvas draws without a frame.
    if (!texture_ && !boundSurface_ && !overlays_.frameHidden) log_.record("beginFrame without a texture");
    frameBegun_ = true;
    return true;
}

void FakeCanvasBackend::draw(const StageUniforms& uniforms) {
    requireRenderThread("StageCanvasBackend::draw");
    std::lock_guard lock(mutex_);
    if (!frameBegun_) log_.record("draw without beginFrame");
    draws_.push_back({texture_, uniforms, boundSurface_});
}

void FakeCanvasBackend::presentAgain() {
    requireRenderThread("StageCanvasBackend::presentAgain");
    if (inDraw_.load()) log_.record("presentAgain inside a draw");
    ++presentAgainCount_;
}

void FakeCanvasBackend::present() {
    requireRenderThread("StageCanvasBackend::present");
    {
        std::lock_guard lock(mutex_);
        if (!frameBegun_) log_.record("present without beginFrame");
        frameBegun_ = false;
        texture_.reset();
        boundSurface_ = {};
    }
    inDraw_.store(false);
}

void FakeCanvasBackend::setRedrawRequest(RedrawRequest request) {
    log_.requireMainThread(mainQueue_, "StageCanvasBackend::setRedrawRequest");
    std::lock_guard lock(mutex_);
    redrawRequest_ = std::move(request);
}

bool FakeCanvasBackend::requestRedraw() {
    RedrawRequest request;
    {
        std::lock_guard lock(mutex_);
        // The callback is copied and then run outside the lock, because one that called back into
        // this object would otherwise deadlock.
        request = redrawRequest_;
    }
    if (!request) return false;
    request();
    return true;
}

void FakeCanvasBackend::holdDraws() {
    std::lock_guard lock(mutex_);
    holding_ = true;
}

void FakeCanvasBackend::releaseDraws() {
    {
        std::lock_guard lock(mutex_);
        holding_ = false;
    }
    held_.notify_all();
}

void FakeCanvasBackend::waitForHeldDraw() {
    std::unique_lock lock(mutex_);
    // waiting_ can be seen set only while a draw is held, so holdDraws() must come first or this
    // may block for good.
    held_.wait(lock, [this] { return waiting_; });
}

std::vector<FakeCanvasBackend::Draw> FakeCanvasBackend::draws() const {
    std::lock_guard lock(mutex_);
    return draws_;
}

std::size_t FakeCanvasBackend::drawCount() const {
    std::lock_guard lock(mutex_);
    return draws_.size();
}

StageOverlays FakeCanvasBackend::lastOverlays() const {
    std::lock_guard lock(mutex_);
    return overlays_;
}

Size FakeCanvasBackend::drawableSize() const {
    std::lock_guard lock(mutex_);
    return drawableSize_;
}

int FakeCanvasBackend::flushCount() const {
    std::lock_guard lock(mutex_);
    return flushCount_;
}

}  // namespace vistrel::testing

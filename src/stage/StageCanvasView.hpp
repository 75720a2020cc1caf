#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "geometry/Point.hpp"
#include "geometry/Size.hpp"
#include "platform/CaptureSurfaceFrame.hpp"
#include "platform/PixelBuffer.hpp"
#include "platform/SerialQueue.hpp"
#include "platform/StageOverlays.hpp"
#include "stage/StageUniforms.hpp"

namespace vistrel {

class MainQueue;
class StageCanvasBackend;

// Whether storing new uniforms also draws them.
enum class RenderTrigger { none, renderIfFrameHeld };

// Which cursor overlays to show.
struct CursorOverlayFlags {
    bool showHalo = false;
    bool showRail = false;
};

// The content of a stage (or beacon) panel: the newest captured frame drawn
// through the stage program, and the border, rail, halo and caption overlays
// above it. What to draw is decided here; the backend draws it.
//
// Threads: frames and uniforms arrive from any thread (the capture queue, the
// main thread); draws run on this canvas's own render queue
// "com.ostrand.vistrel.render", coalesced so that at most one draw is pending
// and it always uses the newest frame and uniforms; the first-frame callback
// is delivered on the main queue; overlays are main-thread only.
//
// A frame is drawn from the capture's surface where the backend can bind it,
// else from its pixels; the canvas tells the surface which, so the capture
// reads pixels back only while they are drawn (CaptureSurface::setPixelsWanted).
//
// stateLock guards latestPixelBuffer, latestSurface, latestUniforms,
// renderScheduled, hasRenderedFirstFrame and the present bookkeeping. It is held only to copy or assign them, never while
// calling the backend, and never together with the controller's locks.
//
// Always held by shared_ptr: queued draws keep only a weak reference.
class StageCanvasView : public std::enable_shared_from_this<StageCanvasView> {
public:
    using FirstFrameCallback = std::function<void()>;

    // Main thread. viewSize in points; mainScreenBackingScale sizes the
    // drawable and the caption text until configureDrawable says otherwise.
    static std::shared_ptr<StageCanvasView> make(Size viewSize, std::shared_ptr<StageCanvasBackend> backend,
                                                 MainQueue& mainQueue, double mainScreenBackingScale);
    ~StageCanvasView();
    StageCanvasView(const StageCanvasView&) = delete;
    StageCanvasView& operator=(const StageCanvasView&) = delete;

    // Main thread. Sizes the drawable in pixels for the screen's backing scale.
    void configureDrawable(double screenBackingScale);
    // Main thread. Shows the border along the view's edge, or hides it.
    void updateBorder(bool showChrome);

    // Any thread.
    void updateUniforms(const StageUniforms& uniforms, RenderTrigger trigger);
    // Any thread (the capture queue): the frame to draw next, and its uniforms.
    void submitPixelBuffer(SharedPixelBuffer buffer, const StageUniforms& uniforms,
                           FirstFrameCallback onFirstFrame);
    // Any thread (the capture queue): a captured frame, as pixels, as a
    // picture of the capture's surface, or both (see CaptureFrame).
    void submitFrame(SharedPixelBuffer buffer, CaptureSurfaceFrame surface, const StageUniforms& uniforms,
                     FirstFrameCallback onFirstFrame);
    // Any thread. Queues one draw unless one is already queued; a callback
    // passed while a draw is queued is dropped.
    void scheduleRender(FirstFrameCallback onFirstFrame);
    // Render queue only.
    void renderLatest(const FirstFrameCallback& onFirstFrame);
    // Main thread. Forgets the frame; the next presented frame counts as the first.
    void clearBuffer();

    // Main thread. Overlay updates, pushed to the backend at once.
    void updateCursorOverlay(Point pointInView, CursorOverlayFlags flags);
    // Empty or absent text hides the banner.
    void setCaptionBanner(const std::optional<std::string>& text);
    // Hides the banner and keeps its text.
    void hideCaptionBanner();
    // A beacon canvas: a clear background, no frame and no border. It draws
    // its overlays without a frame when its backend asks for a redraw.
    void makeOverlayOnly();

    // Readers of the state, for the owner and its tests.
    const StageOverlays& overlays() const { return overlays_; }  // main thread
    Size viewSize() const { return viewSize_; }
    StageUniforms latestUniforms() const;
    SharedPixelBuffer latestPixelBuffer() const;
    bool renderScheduled() const;
    bool hasRenderedFirstFrame() const;
    SerialQueue& renderQueue() { return *renderQueue_; }

private:
    StageCanvasView(Size viewSize, std::shared_ptr<StageCanvasBackend> backend, MainQueue& mainQueue,
                    double mainScreenBackingScale);
    void pushOverlays();
    void redrawIfShowing();
    bool holdsFrameLocked() const { return latestPixelBuffer_ != nullptr || static_cast<bool>(latestSurface_); }
    // Render queue, after each present: keeps the time, and arms the pause
    // check when presents come close together.
    void notePresented();
    // Main thread. Presents the last picture again once presents have paused
    // for a moment after a burst; checks again later while they go on.
    void checkPresentsPaused();
    // Render queue. Makes the frame the backend's texture; its size in pixels,
    // or none when there is nothing to draw yet.
    std::optional<Size> prepareTexture(const SharedPixelBuffer& buffer, const CaptureSurfaceFrame& surface);

    const Size viewSize_;
    const std::shared_ptr<StageCanvasBackend> backend_;
    MainQueue& mainQueue_;
    std::unique_ptr<SerialQueue> renderQueue_ = std::make_unique<SerialQueue>("com.ostrand.vistrel.render");
    StageOverlays overlays_;

    mutable std::mutex stateLock_;
    SharedPixelBuffer latestPixelBuffer_;
    CaptureSurfaceFrame latestSurface_;
    StageUniforms latestUniforms_;
    bool renderScheduled_ = false;
    bool hasRenderedFirstFrame_ = false;
    bool drawsWithoutFrame_ = false;
    double lastPresentAt_ = -1.0;  // main-queue clock; negative before the first
    bool pauseCheckArmed_ = false;  // presents came close; the picture is shown again once they pause
};

}  // namespace vistrel

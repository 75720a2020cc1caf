#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/FramePacer.hpp"
#include "platform/StageCanvasBackend.hpp"
#include "platform/cpu/CpuCursorSprite.hpp"
#include "platform/cpu/CpuFramePresenter.hpp"
#include "platform/cpu/CpuStageExecutor.hpp"

namespace vistrel {

// A stage canvas drawn by the CPU executor into a BGRA picture that a
// presenter shows. It redraws only what changed since the last present:
// everything after new uniforms, a new size or a frame it cannot relate to
// the last one; after the next frame of the same stream, only the output
// pixels that read the box where it changed; the rows of a moved cursor,
// halo, rail or caption; nothing at all when nothing changed.
//
// An overlay-only canvas (StageOverlays::frameHidden) draws without a frame:
// the view's background colour, then the overlays.
//
// Threads: as StageCanvasBackend. The cursor source and the redraw request
// may be called from any thread.
class CpuStageCanvasBackend : public StageCanvasBackend {
public:
    // The drawn cursor as it is now, on the render queue; empty for none.
    using CursorSource = std::function<CpuCursorSprite()>;
    // Asks the canvas for a draw (its scheduleRender), from any thread.
    using RedrawRequest = std::function<void()>;
    // Draws the caption banner whole (background, border and text) as a
    // premultiplied BGRA image of the banner frame's size at `scale` pixels
    // per point, on the render queue. Text needs a font renderer the
    // executor does not have; without one the banner is drawn without text.
    using CaptionRasterizer = std::function<PixelBuffer(const StageOverlays::Caption& caption, double scale)>;
    // Told after each present that put pixels on the surface, with the frame
    // the picture was drawn from (null for an overlay-only canvas).
    using PresentListener = std::function<void(const SharedPixelBuffer& frame)>;

    CpuStageCanvasBackend(std::shared_ptr<CpuFramePresenter> presenter, CpuStageExecutor::Options options);
    explicit CpuStageCanvasBackend(std::shared_ptr<CpuFramePresenter> presenter)
        : CpuStageCanvasBackend(std::move(presenter), CpuStageExecutor::Options{}) {}

    void setCursorSource(CursorSource source);
    void setRedrawRequest(RedrawRequest request);
    // Before the first draw. Presents keep to one per `interval` on average
    // (see FramePacer): a steady stream presents every interval without
    // drifting, and the first present after a pause goes at once. Zero (the
    // default) presents as soon as drawn.
    void setPresentInterval(std::chrono::nanoseconds interval) {
        pacer_ = FramePacer(std::chrono::duration_cast<FramePacer::Clock::duration>(interval));
    }
    // Before the first draw.
    void setCaptionRasterizer(CaptionRasterizer rasterizer) { captionRasterizer_ = std::move(rasterizer); }
    // Before the first draw.
    void setPresentListener(PresentListener listener) { presentListener_ = std::move(listener); }
    // Any thread: the drawn cursor changed; asks for a draw.
    void cursorChanged();
    // Any thread: the surface lost its contents (an exposed X window without
    // a compositor keeps none); the next draw presents everything again.
    void invalidate();

    bool isReady() const override { return true; }
    void configureDrawable(Size viewSize, double backingScale) override;
    void setOverlays(const StageOverlays& overlays) override;
    void flushTextureCache() override;
    bool createTexture(const SharedPixelBuffer& frame) override;
    bool beginFrame() override;
    void draw(const StageUniforms& uniforms) override;
    void present() override;
    void presentAgain() override;

    // Render queue. A copy of the picture as last drawn, for tests and still images.
    PixelBuffer picture() const;
    // Render queue. The areas the last draw changed, inside the picture.
    const std::vector<CpuArea>& lastDrawnAreas() const { return pendingAreas_; }
    // Any thread. Presents that put pixels on the surface so far.
    std::uint64_t presentCount() const { return presents_.load(); }

private:
    // What the picture on screen was drawn from.
    struct Drawn {
        SharedPixelBuffer frame;
        StageUniforms uniforms;
        StageOverlays overlays;
        CpuCursorSprite cursor;
        Size viewSize;
        double scale = 0.0;
    };

    std::vector<CpuArea> areasToRedraw(const Drawn& now);
    CpuArea frameChangeArea(const Drawn& old, const Drawn& now);
    void redraw(const Drawn& now, CpuArea area);
    void requestRedraw();
    const PixelBuffer* captionImageFor(const StageOverlays::Caption& caption, double scale);

    // The banner image last rasterised, and what it was drawn from.
    struct CaptionImage {
        StageOverlays::Caption caption;
        double scale = 0.0;
        PixelBuffer image;
    };

    const std::shared_ptr<CpuFramePresenter> presenter_;
    CpuStageExecutor executor_;
    CaptionRasterizer captionRasterizer_;
    PresentListener presentListener_;

    // Written on the main thread, read on the render queue.
    mutable std::mutex mutex_;
    Size viewSize_{1, 1};
    double scale_ = 1.0;
    StageOverlays overlays_;
    CursorSource cursorSource_;
    RedrawRequest redrawRequest_;
    bool invalidated_ = false;

    // Render queue only.
    SharedPixelBuffer frame_;
    // The picture: the presenter's memory where it offers some, else ownPicture_.
    CpuSurface picture_;
    PixelBuffer ownPicture_;
    std::optional<Drawn> drawn_;
    std::vector<CpuArea> pendingAreas_;
    std::optional<CaptionImage> captionImage_;
    FramePacer pacer_;
    std::atomic<std::uint64_t> presents_{0};
};

}  // namespace vistrel

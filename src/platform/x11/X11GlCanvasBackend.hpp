#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <xcb/xcb.h>

#include "geometry/Point.hpp"
#include "platform/FramePacer.hpp"
#include "platform/StageCanvasBackend.hpp"
#include "platform/StagePanel.hpp"
#include "x11/X11DrawnCursor.hpp"
#include "x11/X11PresentStats.hpp"

namespace vistrel::x11 {

// Whether the stage binds a capture's pixmap as its texture where the driver
// can (automatic), or always uploads the frames' pixels (off: benchmarks and
// tests of the upload path). The environment variable
// VISTREL_PIXMAP_BINDING=off turns it off for every canvas, should a driver
// bind wrongly.
enum class PixmapBinding { automatic, off };

// Whether presents keep to 60 per second. Xvfb and software drivers do not
// throttle a swap, so without pacing a busy capture would draw as fast as
// the processor allows; benchmarks measure the bare cost instead.
enum class PresentPacing { sixtyHertz, none };

// Draws a stage or beacon canvas into its panel's X window with OpenGL ES 3
// through EGL: the frame through the stage program, then the border, rail,
// halo and caption, and on the stage the cursor Vistrel draws while the
// system cursor is hidden.
//
// The backend has an X connection of its own, used for nothing but drawing,
// and the context moves between the main thread (construction, destruction)
// and the render queue (draws): each draw releases it after presenting.
//
// Frames whose capture surface it can bind are drawn from the surface's
// pixmap, without their pixels (bindSurface). It binds with an EGL image of
// the pixmap where EGL offers them (DRI3 drivers, no copy); where only GLX
// can bind pixmaps (Mesa's software driver) it draws through a GLX context
// instead of EGL, and the driver copies the pixmap on each bind; where
// neither can, or with binding off, frames are uploaded as before. A surface
// that failed to bind is drawn from pixels from then on.
//
// Without EGL, without a matching configuration or without the program it is
// still a valid backend that reports isReady() false.
//
// The window belongs to the panel, which may go before the canvas that draws
// into it. A software driver renders on threads of its own into buffers
// sized from the window, so the window must never go while a draw is in
// flight: the panel calls windowClosing() before it destroys the window,
// which waits for the draw under way, if any, and takes the context down
// while the window still exists. Draws asked for after that do nothing.
class X11GlCanvasBackend final : public StageCanvasBackend {
public:
    struct Options {
        std::string displayName;
        xcb_window_t window = XCB_WINDOW_NONE;
        std::uint32_t visual = 0;  // the window's visual id
        StagePanelKind kind = StagePanelKind::stage;
        // The window's top-left corner in root pixels, to place the drawn cursor.
        Point windowRootOrigin;
        // Drawn on stage canvases when given; borrowed, must outlive the backend.
        const X11DrawnCursor* drawnCursor = nullptr;
        PresentPacing pacing = PresentPacing::sixtyHertz;
        PixmapBinding pixmapBinding = PixmapBinding::automatic;
        // Main thread. Beacon canvases show only the parts with overlays: the
        // rectangles (window pixels, top-left origin) the window should keep.
        std::function<void(const std::vector<xcb_rectangle_t>&)> setVisibleArea;
    };

    static std::shared_ptr<X11GlCanvasBackend> create(Options options);
    // A backend that never draws, for windows that have no canvas.
    static std::shared_ptr<X11GlCanvasBackend> unavailable(Options options, std::string reason);
    ~X11GlCanvasBackend() override;
    X11GlCanvasBackend(const X11GlCanvasBackend&) = delete;
    X11GlCanvasBackend& operator=(const X11GlCanvasBackend&) = delete;

    bool isReady() const override;
    void configureDrawable(Size viewSize, double backingScale) override;
    void setOverlays(const StageOverlays& overlays) override;
    void flushTextureCache() override;
    bool createTexture(const SharedPixelBuffer& frame) override;
    bool bindSurface(const CaptureSurfaceFrame& frame) override;
    bool beginFrame() override;
    void draw(const StageUniforms& uniforms) override;
    void present() override;
    void setRedrawRequest(RedrawRequest request) override;

    // Any thread: asks the canvas for a draw (an Expose, a cursor change).
    void requestRedraw();
    // Main thread, before the window is destroyed: waits for a draw in
    // progress to present, then frees everything that draws into or samples
    // for the window. From then on the backend is not ready and draws
    // nothing. Idempotent.
    void windowClosing();

    // Why the backend is not ready; empty when it is.
    const std::string& failure() const { return failure_; }
    // The extension capture surfaces are bound with; empty when frames are
    // always uploaded (and then bindingFailure() says why).
    const std::string& pixmapBinding() const { return binding_; }
    const std::string& bindingFailure() const { return bindingFailure_; }
    // Presents so far, for tests and benchmarks.
    std::uint64_t presentCount() const { return presents_.load(); }
    xcb_window_t window() const { return options_.window; }

private:
    struct Gl;
    explicit X11GlCanvasBackend(Options options);
    void initialise();
    std::unique_ptr<Gl> makeEglDrawing(std::string& failure, std::string& bindingFailure);
    std::unique_ptr<Gl> makeGlxDrawing(std::string& failure);
    bool buildPrograms(Gl& gl, std::string& failure);
    void dropBinding();
    // Render queue. Makes the context current for this draw unless the
    // window is closing; false then, and the draw is skipped.
    bool takeContext();
    // Render queue. Releases the context after a draw or a failure.
    void giveBackContext();
    void releaseAfterFailure();
    void drawOverlays(const StageOverlays& overlays, double scale, int width, int height);
    void drawCursor(int height);

    const Options options_;
    std::string failure_;
    std::string binding_;
    std::string bindingFailure_;
    std::unique_ptr<Gl> gl_;  // everything that needs the context
    std::atomic<bool> ready_{false};

    // Whether the render queue holds the context (between takeContext and
    // giveBackContext), and whether the window is closing. Written under
    // drawMutex_; the render queue reads its own flag without it.
    std::mutex drawMutex_;
    std::condition_variable contextGivenBack_;
    bool contextTaken_ = false;
    bool windowClosing_ = false;

    mutable std::mutex mutex_;  // guards the four fields below
    StageOverlays overlays_;
    Size drawableSize_{1.0, 1.0};  // pixels
    double backingScale_ = 1.0;
    RedrawRequest redrawRequest_;

    // Render queue only.
    SharedPixelBuffer uploadedFrame_;
    // When the change the texture shows was learnt of, for pacing and statistics.
    std::int64_t textureChangeTimeNs_ = 0;
    // The texture is a bound pixmap whose rows run bottom to top.
    bool textureRowsBottomUp_ = false;
    // The surface that failed to bind: drawn from pixels from then on.
    std::weak_ptr<CaptureSurface> refusedSurface_;
    // Set by flushTextureCache; the bound pixmap goes on the next draw.
    std::atomic<bool> dropBindingDue_{false};
    // Presents at most 60 times a second: the server never throttles a
    // swap on a virtual or software display.
    FramePacer pacer_{std::chrono::nanoseconds(1'000'000'000 / 60)};
    std::atomic<std::uint64_t> presents_{0};
    std::unique_ptr<X11PresentStats> stats_;  // stage canvases, when asked for
};

}  // namespace vistrel::x11

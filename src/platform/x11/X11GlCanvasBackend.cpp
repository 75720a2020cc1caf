#include "x11/X11GlCanvasBackend.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/gl/EglWindowContext.hpp"
#include "platform/gl/GlOverlayPainter.hpp"
#include "platform/gl/GlStagePipeline.hpp"
#include "x11/OverlayImageRasterizer.hpp"
#include "x11/XConnection.hpp"

namespace vistrel::x11 {

namespace {

// The stage program paints everything outside the destination in this
// colour; where the canvas background is the same, the program only needs
// to run over the destination.
constexpr RGBAColor kLetterBox = RGBAColor::calibrated(0.03, 0.04, 0.07, 1.0);

void log(const std::string& line) {
    std::printf("[Vistrel] %s\n", line.c_str());
    std::fflush(stdout);
}

using PixelRect = GlOverlayPainter::PixelRect;

// Cocoa points of the view (y up) to GL window pixels (y up): only the scale.
PixelRect pixelRect(const Rect& r, double scale) {
    return {r.minX() * scale, r.minY() * scale, r.width() * scale, r.height() * scale};
}

Rect grown(const Rect& r, double by) {
    return {r.minX() - by, r.minY() - by, r.width() + 2 * by, r.height() + 2 * by};
}

// Cocoa points of the view to window pixels with the origin top-left, as
// the Shape extension wants them; clipped to the 16-bit protocol range.
xcb_rectangle_t windowRectangle(const Rect& r, double scale, double viewHeight) {
    auto clampCoordinate = [](double v) { return static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0)); };
    auto clampLength = [](double v) { return static_cast<std::uint16_t>(std::clamp(v, 0.0, 65535.0)); };
    const double top = (viewHeight - r.maxY()) * scale;
    return {clampCoordinate(std::floor(r.minX() * scale)), clampCoordinate(std::floor(top)),
            clampLength(std::ceil(r.width() * scale) + 1), clampLength(std::ceil(r.height() * scale) + 1)};
}

// XFixes cursor words are premultiplied ARGB; as bytes, low byte first, they
// are the B, G, R, A the overlay textures take.
PixelBuffer cursorPixels(const X11DrawnCursor::Image& image) {
    PixelBuffer out = PixelBuffer::make(image.width, image.height);
    const std::size_t count = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    if (image.argb.size() < count) return PixelBuffer{};
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t word = image.argb[i];
        out.bgra[i * 4 + 0] = static_cast<std::uint8_t>(word & 0xFF);
        out.bgra[i * 4 + 1] = static_cast<std::uint8_t>((word >> 8) & 0xFF);
        out.bgra[i * 4 + 2] = static_cast<std::uint8_t>((word >> 16) & 0xFF);
        out.bgra[i * 4 + 3] = static_cast<std::uint8_t>((word >> 24) & 0xFF);
    }
    return out;
}

}  // namespace

struct X11GlCanvasBackend::Gl {
    // Declared in teardown order reversed: the GL objects go first, while the
    // context lives, then the context, then the connection under it.
    std::unique_ptr<XConnection> connection;
    xcb_window_t window = XCB_WINDOW_NONE;  // EGL reads the id through a pointer
    EglWindowContext context;
    std::optional<GlStagePipeline> pipeline;
    std::optional<GlOverlayPainter> painter;

    // What the overlay textures hold now.
    std::optional<StageOverlays::Halo> halo;
    double haloScale = 0.0;
    std::optional<StageOverlays::Caption> caption;
    std::shared_ptr<const X11DrawnCursor::Image> cursorImage;
};

std::shared_ptr<X11GlCanvasBackend> X11GlCanvasBackend::unavailable(Options options, std::string reason) {
    auto backend = std::shared_ptr<X11GlCanvasBackend>(new X11GlCanvasBackend(std::move(options)));
    backend->failure_ = std::move(reason);
    return backend;
}

std::shared_ptr<X11GlCanvasBackend> X11GlCanvasBackend::create(Options options) {
    auto backend = std::shared_ptr<X11GlCanvasBackend>(new X11GlCanvasBackend(std::move(options)));
    backend->initialise();
    if (backend->options_.kind == StagePanelKind::stage) backend->stats_ = X11PresentStats::fromEnvironment();
    if (!backend->failure_.empty()) log("The stage cannot draw: " + backend->failure_);
    return backend;
}

X11GlCanvasBackend::X11GlCanvasBackend(Options options) : options_(std::move(options)) {}

void X11GlCanvasBackend::initialise() {
    auto gl = std::make_unique<Gl>();
    gl->connection = XConnection::open(options_.displayName);
    if (!gl->connection) {
        failure_ = "no connection to the display for drawing";
        return;
    }
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (clientExtensions == nullptr || std::strstr(clientExtensions, "EGL_EXT_platform_xcb") == nullptr) {
        failure_ = "EGL cannot draw into X windows here (no EGL_EXT_platform_xcb)";
        return;
    }
    gl->window = options_.window;
    EglWindowContext::Target target;
    target.platform = EGL_PLATFORM_XCB_EXT;
    target.nativeDisplay = gl->connection->get();
    target.nativeWindow = &gl->window;
    target.nativeVisualId = options_.visual;
    auto context = EglWindowContext::create(target);
    if (!context) {
        failure_ = context.error().message;
        return;
    }
    gl->context = std::move(context).value();
    auto pipeline = GlStagePipeline::build(GlProgramSource::stageProgram());
    auto painter = GlOverlayPainter::build();
    if (!pipeline || !painter) {
        failure_ = !pipeline ? pipeline.error().message : painter.error().message;
        gl->context.release();
        return;
    }
    gl->pipeline.emplace(std::move(pipeline).value());
    gl->painter.emplace(std::move(painter).value());
    // Draws happen on the render queue; it takes the context from here.
    gl->context.release();
    gl_ = std::move(gl);
}

X11GlCanvasBackend::~X11GlCanvasBackend() {
    if (!gl_) return;
    if (gl_->context.makeCurrent()) {
        gl_->pipeline.reset();
        gl_->painter.reset();
    } else {
        // The names went with a context that can no longer be bound.
        if (gl_->pipeline) gl_->pipeline->abandon();
        if (gl_->painter) gl_->painter->abandon();
    }
    gl_->context = EglWindowContext{};
}

bool X11GlCanvasBackend::isReady() const { return gl_ != nullptr; }

void X11GlCanvasBackend::configureDrawable(Size viewSize, double backingScale) {
    std::lock_guard lock(mutex_);
    drawableSize_ = {std::max(1.0, std::round(viewSize.width * backingScale)),
                     std::max(1.0, std::round(viewSize.height * backingScale))};
    backingScale_ = backingScale > 0.0 ? backingScale : 1.0;
}

void X11GlCanvasBackend::setOverlays(const StageOverlays& overlays) {
    double scale = 1.0;
    double viewHeight = 1.0;
    {
        std::lock_guard lock(mutex_);
        if (overlays_ == overlays) return;
        overlays_ = overlays;
        scale = backingScale_;
        viewHeight = drawableSize_.height / backingScale_;
    }
    if (options_.kind == StagePanelKind::beacon && options_.setVisibleArea) {
        // Without a compositor a window cannot be see-through, so the beacon
        // keeps only the pixels its overlays cover.
        std::vector<xcb_rectangle_t> visible;
        if (!overlays.halo.hidden) {
            visible.push_back(windowRectangle(
                grown(overlays.halo.circleBounds, OverlayImageRasterizer::haloMargin(overlays.halo)), scale,
                viewHeight));
        }
        if (!overlays.rail.hidden) visible.push_back(windowRectangle(overlays.rail.frame, scale, viewHeight));
        if (!overlays.caption.hidden) {
            visible.push_back(windowRectangle(overlays.caption.bannerFrame, scale, viewHeight));
        }
        options_.setVisibleArea(visible);
    }
    requestRedraw();
}

void X11GlCanvasBackend::flushTextureCache() {
    // Frames are copied into one texture, so there is no cache of wrapped
    // frames to drop. The reference to the last frame uploaded goes on the
    // next draw, on the render queue that owns it.
}

void X11GlCanvasBackend::setRedrawRequest(RedrawRequest request) {
    std::lock_guard lock(mutex_);
    redrawRequest_ = std::move(request);
}

void X11GlCanvasBackend::requestRedraw() {
    RedrawRequest request;
    {
        std::lock_guard lock(mutex_);
        request = redrawRequest_;
    }
    if (request) request();
}

void X11GlCanvasBackend::releaseAfterFailure() {
    if (gl_) gl_->context.release();
}

bool X11GlCanvasBackend::createTexture(const SharedPixelBuffer& frame) {
    if (!gl_ || !frame) return false;
    if (!gl_->context.makeCurrent()) return false;
    // Published frames are never written again, so the same buffer needs no
    // second upload when only the view, the overlays or the cursor changed.
    if (frame == uploadedFrame_) return true;
    if (auto status = gl_->pipeline->setSourceImage(*frame); !status) {
        uploadedFrame_.reset();
        releaseAfterFailure();
        return false;
    }
    uploadedFrame_ = frame;
    return true;
}

bool X11GlCanvasBackend::beginFrame() {
    if (!gl_) return false;
    if (!gl_->context.makeCurrent()) {
        releaseAfterFailure();
        return false;
    }
    return true;
}

void X11GlCanvasBackend::draw(const StageUniforms& uniforms) {
    if (!gl_) return;
    StageOverlays overlays;
    Size size;
    double scale = 1.0;
    {
        std::lock_guard lock(mutex_);
        overlays = overlays_;
        size = drawableSize_;
        scale = backingScale_;
    }
    const int width = static_cast<int>(size.width);
    const int height = static_cast<int>(size.height);

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    const RGBAColor& background = overlays.rootBackground;
    glClearColor(static_cast<float>(background.red * background.alpha),
                 static_cast<float>(background.green * background.alpha),
                 static_cast<float>(background.blue * background.alpha), static_cast<float>(background.alpha));
    glClear(GL_COLOR_BUFFER_BIT);

    if (!overlays.frameHidden && gl_->pipeline->hasSourceImage()) {
        if (background == kLetterBox) {
            // The clear already painted the letter-box; the program need only
            // run over the destination (one pixel wider, for its inclusive edges).
            const auto x0 = static_cast<int>(std::floor(uniforms.dstRect[0] * width)) - 1;
            const auto x1 = static_cast<int>(std::ceil((uniforms.dstRect[0] + uniforms.dstRect[2]) * width)) + 1;
            const auto top = static_cast<int>(std::floor(uniforms.dstRect[1] * height)) - 1;
            const auto bottom = static_cast<int>(std::ceil((uniforms.dstRect[1] + uniforms.dstRect[3]) * height)) + 1;
            glEnable(GL_SCISSOR_TEST);
            glScissor(x0, height - bottom, std::max(0, x1 - x0), std::max(0, bottom - top));
        }
        gl_->pipeline->draw(uniforms);
        glDisable(GL_SCISSOR_TEST);
    }
    drawOverlays(overlays, scale, width, height);
}

void X11GlCanvasBackend::drawOverlays(const StageOverlays& overlays, double scale, int width, int height) {
    GlOverlayPainter& painter = *gl_->painter;
    painter.begin(width, height);
    if (!overlays.border.hidden) {
        // The stroke is centred on the path.
        const auto& border = overlays.border;
        painter.strokeRectInside(pixelRect(grown(border.path, border.lineWidth * 0.5), scale),
                                 border.lineWidth * scale, border.stroke);
    }
    if (!overlays.rail.hidden) {
        const auto& rail = overlays.rail;
        painter.fillRect(pixelRect(rail.frame, scale), rail.background);
        painter.strokeRectInside(pixelRect(rail.frame, scale), rail.borderWidth * scale, rail.border);
    }
    if (!overlays.halo.hidden) {
        const auto& halo = overlays.halo;
        // The image depends on the circle's size and colours, not its place.
        auto unplaced = [](StageOverlays::Halo h) {
            h.circleBounds.origin = {};
            return h;
        };
        if (!gl_->halo || unplaced(*gl_->halo) != unplaced(halo) || gl_->haloScale != scale) {
            painter.setImage(GlOverlayPainter::Image::halo, OverlayImageRasterizer::halo(halo, scale));
            gl_->halo = halo;
            gl_->haloScale = scale;
        }
        painter.drawImage(GlOverlayPainter::Image::halo,
                          pixelRect(grown(halo.circleBounds, OverlayImageRasterizer::haloMargin(halo)), scale));
    }
    if (!overlays.caption.hidden) {
        const auto& caption = overlays.caption;
        if (!gl_->caption || *gl_->caption != caption) {
            painter.setImage(GlOverlayPainter::Image::caption,
                             OverlayImageRasterizer::caption(caption, caption.textContentsScale));
            gl_->caption = caption;
        }
        painter.drawImage(GlOverlayPainter::Image::caption, pixelRect(caption.bannerFrame, scale));
    }
    if (options_.kind == StagePanelKind::stage) drawCursor(height);
    painter.end();
}

void X11GlCanvasBackend::drawCursor(int height) {
    if (options_.drawnCursor == nullptr) return;
    const auto cursor = options_.drawnCursor->snapshot();
    if (!cursor.position || !cursor.image || cursor.image->width <= 0 || cursor.image->height <= 0) return;
    GlOverlayPainter& painter = *gl_->painter;
    if (cursor.image != gl_->cursorImage) {
        painter.setImage(GlOverlayPainter::Image::cursor, cursorPixels(*cursor.image));
        gl_->cursorImage = cursor.image;
    }
    // Root pixels, y down, to this window's GL pixels, y up; the image's
    // hotspot sits on the position.
    const double left = cursor.position->x - options_.windowRootOrigin.x - cursor.image->hotspotX;
    const double top = cursor.position->y - options_.windowRootOrigin.y - cursor.image->hotspotY;
    painter.drawImage(GlOverlayPainter::Image::cursor,
                      {left, height - top - cursor.image->height, static_cast<double>(cursor.image->width),
                       static_cast<double>(cursor.image->height)});
}

void X11GlCanvasBackend::present() {
    if (!gl_) return;
    if (options_.pacing == PresentPacing::sixtyHertz) {
        // About one present per 1/60 s: a steady stream keeps that rate
        // without drifting, and the first present after a pause goes at once.
        pacer_.awaitPresent(uploadedFrame_ ? uploadedFrame_->changeTimeNs : 0);
    }
    if (gl_->context.swapBuffers()) {
        ++presents_;
        if (stats_) stats_->record(uploadedFrame_ ? uploadedFrame_->changeTimeNs : 0);
    }
    // Hand the context back, so the main thread can tear it down at any time.
    gl_->context.release();
}

}  // namespace vistrel::x11

#include "x11/X11GlCanvasBackend.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "platform/gl/EglWindowContext.hpp"
#include "platform/gl/GlExtensionList.hpp"
#include "platform/gl/GlOverlayPainter.hpp"
#include "platform/gl/GlStagePipeline.hpp"
#include "x11/EglPixmapBinder.hpp"
#include "x11/GlxPixmapBinder.hpp"
#include "x11/GlxWindowContext.hpp"
#include "x11/OverlayImageRasterizer.hpp"
#include "x11/X11CaptureSurface.hpp"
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

// bottom-left points of the view (y up) to GL window pixels (y up): only the scale.
PixelRect pixelRect(const Rect& r, double scale) {
    return {r.minX() * scale, r.minY() * scale, r.width() * scale, r.height() * scale};
}

Rect grown(const Rect& r, double by) {
    return {r.minX() - by, r.minY() - by, r.width() + 2 * by, r.height() + 2 * by};
}

// bottom-left points of the view to window pixels with the origin top-left, as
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

// Once per process: which way the stage's frames reach the GL texture.
void logBindingOnce(const std::string& binding, const std::string& bindingFailure) {
    static std::once_flag once;
    std::call_once(once, [&] {
        if (!binding.empty()) {
            log("The stage draws captured pictures bound as textures (" + binding + ")");
        } else {
            log("The stage uploads captured pictures: " + bindingFailure);
        }
    });
}

}  // namespace

struct X11GlCanvasBackend::Gl {
    // The GL objects go first, while the context is current (or are
    // forgotten when it cannot be made current: their names went with it),
    // then the context, then the connection under it.
    ~Gl() {
        if (context && context->makeCurrent()) {
            binder.reset();
            pipeline.reset();
            painter.reset();
        } else {
            if (binder) binder->abandon();
            if (pipeline) pipeline->abandon();
            if (painter) painter->abandon();
        }
        binder.reset();
        pipeline.reset();
        painter.reset();
        context.reset();
        connection.reset();
    }

    std::unique_ptr<XConnection> connection;  // EGL's own; GLX opens its display itself
    xcb_window_t window = XCB_WINDOW_NONE;     // EGL reads the id through a pointer
    std::unique_ptr<GlWindowContext> context;
    std::unique_ptr<X11PixmapBinder> binder;   // none: frames are uploaded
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
    if (const char* binding = std::getenv("VISTREL_PIXMAP_BINDING"); binding && std::string_view(binding) == "off") {
        options.pixmapBinding = PixmapBinding::off;
    }
    auto backend = std::shared_ptr<X11GlCanvasBackend>(new X11GlCanvasBackend(std::move(options)));
    backend->initialise();
    if (backend->options_.kind == StagePanelKind::stage) backend->stats_ = X11PresentStats::fromEnvironment();
    if (!backend->failure_.empty()) {
        log("The stage cannot draw: " + backend->failure_);
    } else if (backend->options_.kind == StagePanelKind::stage) {
        logBindingOnce(backend->binding_, backend->bindingFailure_);
    }
    return backend;
}

X11GlCanvasBackend::X11GlCanvasBackend(Options options) : options_(std::move(options)) {}

void X11GlCanvasBackend::initialise() {
    std::string failure;
    std::string eglBindingFailure;
    auto gl = makeEglDrawing(failure, eglBindingFailure);
    if (!gl) {
        failure_ = failure;
        return;
    }
    bindingFailure_ = eglBindingFailure;
    if (!gl->binder && options_.pixmapBinding == PixmapBinding::automatic) {
        // EGL cannot bind pixmaps here; GLX may (Mesa's software driver can).
        // One context at a time draws into the window, so EGL's goes first,
        // and comes back if GLX cannot do it either.
        gl.reset();
        std::string glxFailure;
        gl = makeGlxDrawing(glxFailure);
        if (!gl) {
            bindingFailure_ = eglBindingFailure + "; " + glxFailure;
            gl = makeEglDrawing(failure, eglBindingFailure);
            if (!gl) {
                failure_ = failure;
                return;
            }
        }
    }
    if (gl->binder) {
        binding_ = gl->binder->extensionName();
        bindingFailure_.clear();
    }
    // Draws happen on the render queue; it takes the context from here.
    gl->context->release();
    gl_ = std::move(gl);
    ready_.store(true);
}

std::unique_ptr<X11GlCanvasBackend::Gl> X11GlCanvasBackend::makeEglDrawing(std::string& failure,
                                                                           std::string& bindingFailure) {
    auto gl = std::make_unique<Gl>();
    gl->connection = XConnection::open(options_.displayName);
    if (!gl->connection) {
        failure = "no connection to the display for drawing";
        return nullptr;
    }
    if (!listsExtension(eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS), "EGL_EXT_platform_xcb")) {
        failure = "EGL cannot draw into X windows here (no EGL_EXT_platform_xcb)";
        return nullptr;
    }
    gl->window = options_.window;
    EglWindowContext::Target target;
    target.platform = EGL_PLATFORM_XCB_EXT;
    target.nativeDisplay = gl->connection->get();
    target.nativeWindow = &gl->window;
    target.nativeVisualId = options_.visual;
    auto context = EglWindowContext::create(target);
    if (!context) {
        failure = context.error().message;
        return nullptr;
    }
    auto egl = std::make_unique<EglWindowContext>(std::move(context).value());
    const EGLDisplay display = egl->display();
    gl->context = std::move(egl);
    if (!buildPrograms(*gl, failure)) return nullptr;
    if (options_.pixmapBinding == PixmapBinding::off) {
        bindingFailure = "binding pixmaps is turned off";
    } else if (auto binder = EglPixmapBinder::create(display)) {
        gl->binder = std::move(binder).value();
    } else {
        bindingFailure = binder.error().message;
    }
    return gl;
}

std::unique_ptr<X11GlCanvasBackend::Gl> X11GlCanvasBackend::makeGlxDrawing(std::string& failure) {
    auto gl = std::make_unique<Gl>();
    gl->window = options_.window;
    auto context = GlxWindowContext::create({options_.displayName, options_.window, options_.visual});
    if (!context) {
        failure = context.error().message;
        return nullptr;
    }
    const GlxWindowContext& glx = *context.value();
    gl->context = std::move(context).value();
    auto binder = GlxPixmapBinder::create(glx);
    if (!binder) {
        failure = binder.error().message;
        return nullptr;
    }
    gl->binder = std::move(binder).value();
    if (!buildPrograms(*gl, failure)) return nullptr;
    return gl;
}

bool X11GlCanvasBackend::buildPrograms(Gl& gl, std::string& failure) {
    auto pipeline = GlStagePipeline::build(GlProgramSource::stageProgram());
    auto painter = GlOverlayPainter::build();
    if (!pipeline || !painter) {
        failure = !pipeline ? pipeline.error().message : painter.error().message;
        return false;
    }
    gl.pipeline.emplace(std::move(pipeline).value());
    gl.painter.emplace(std::move(painter).value());
    return true;
}

X11GlCanvasBackend::~X11GlCanvasBackend() = default;

bool X11GlCanvasBackend::isReady() const { return ready_.load(); }

void X11GlCanvasBackend::windowClosing() {
    std::unique_lock lock(drawMutex_);
    windowClosing_ = true;
    ready_.store(false);
    // A draw under way presents first: the driver may still be rendering
    // into buffers made for this window.
    contextGivenBack_.wait(lock, [this] { return !contextTaken_; });
    // Everything that draws into the window or samples for it goes now,
    // while the window is still there; the context is free to be made
    // current on this thread for the teardown.
    gl_.reset();
}

bool X11GlCanvasBackend::takeContext() {
    bool closing = false;
    {
        std::lock_guard lock(drawMutex_);
        closing = windowClosing_ || !gl_;
        if (!closing) contextTaken_ = true;
    }
    if (closing) {
        // The window began closing between two steps of this draw (the
        // texture was made, the frame not yet begun): the draw ends here.
        giveBackContext();
        return false;
    }
    if (gl_->context->makeCurrent()) return true;
    giveBackContext();
    return false;
}

void X11GlCanvasBackend::giveBackContext() {
    if (!contextTaken_) return;
    gl_->context->release();
    {
        std::lock_guard lock(drawMutex_);
        contextTaken_ = false;
    }
    contextGivenBack_.notify_all();
}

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
    // frames to drop. The reference to the last frame uploaded, and a bound
    // pixmap (which keeps the capture's pixmap alive in the server), go on
    // the next draw, on the render queue that owns them.
    dropBindingDue_.store(true);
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

void X11GlCanvasBackend::releaseAfterFailure() { giveBackContext(); }

void X11GlCanvasBackend::dropBinding() {
    gl_->pipeline->forgetBorrowedTexture();
    if (gl_->binder) gl_->binder->unbind();
}

bool X11GlCanvasBackend::createTexture(const SharedPixelBuffer& frame) {
    if (!frame || !takeContext()) return false;
    if (dropBindingDue_.exchange(false)) dropBinding();
    // Published frames are never written again, so the same buffer needs no
    // second upload when only the view, the overlays or the cursor changed.
    if (frame == uploadedFrame_) return true;
    if (auto status = gl_->pipeline->setSourceImage(*frame); !status) {
        uploadedFrame_.reset();
        releaseAfterFailure();
        return false;
    }
    uploadedFrame_ = frame;
    textureRowsBottomUp_ = false;
    textureChangeTimeNs_ = frame->changeTimeNs;
    return true;
}

bool X11GlCanvasBackend::bindSurface(const CaptureSurfaceFrame& frame) {
    // A backend binds pixmaps exactly when it named the extension it binds with.
    if (binding_.empty() || !frame) return false;
    auto surface = std::dynamic_pointer_cast<X11CaptureSurface>(frame.surface);
    if (!surface || refusedSurface_.lock() == frame.surface) return false;
    if (!takeContext()) return false;
    if (dropBindingDue_.exchange(false)) dropBinding();
    auto bound = gl_->binder->bind(surface, frame.serial);
    if (!bound) {
        log("The stage draws this capture from copied pixels: " + bound.error().message);
        refusedSurface_ = frame.surface;
        dropBinding();
        releaseAfterFailure();
        return false;
    }
    gl_->pipeline->borrowTexture(bound.value().texture);
    textureRowsBottomUp_ = bound.value().rowsBottomUp;
    textureChangeTimeNs_ = frame.changeTimeNs;
    // The next uploaded frame must go up even if it is the one uploaded last.
    uploadedFrame_.reset();
    return true;
}

bool X11GlCanvasBackend::beginFrame() { return takeContext(); }

void X11GlCanvasBackend::draw(const StageUniforms& uniforms) {
    if (!contextTaken_) return;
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
        StageUniforms sampled = uniforms;
        if (textureRowsBottomUp_ && gl_->pipeline->drawsBorrowedTexture()) {
            // The program reads row 0 as the top; this texture has it at the bottom.
            sampled.uvRect[1] = 1.0f - uniforms.uvRect[1];
            sampled.uvRect[3] = -uniforms.uvRect[3];
        }
        gl_->pipeline->draw(sampled);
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
    if (!contextTaken_) return;
    if (options_.pacing == PresentPacing::sixtyHertz) {
        // About one present per 1/60 s: a steady stream keeps that rate
        // without drifting, and the first present after a pause goes at once.
        pacer_.awaitPresent(textureChangeTimeNs_);
    }
    if (gl_->context->swapBuffers()) {
        ++presents_;
        if (stats_) stats_->record(textureChangeTimeNs_);
    }
    // Hand the context back, so the main thread can tear it down at any time.
    giveBackContext();
}

}  // namespace vistrel::x11

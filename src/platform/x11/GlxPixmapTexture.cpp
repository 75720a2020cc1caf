/*
 * Wraps an X pixmap in a GLX pixmap and attaches that to a GL texture, so the pixmap's content can
 * be sampled. bind picks a configuration, creates the GLX pixmap, sets up the texture and attaches
 * it, waiting for the server's verdict after each GLX step; rebind repeats just the attaching and
 * does not wait. Errors come through the context's shared catcher, so the order in which it is
 * emptied decides which request gets the blame. Ownership is carried by glxPixmap_ and isBound_,
 * which destroy reads to know what to undo.
 */
#include "x11/GlxPixmapTexture.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <GL/glx.h>
#include <GL/glxext.h>

#include <utility>

#include "platform/gl/GlCheck.hpp"
#include "x11/GlxWindowContext.hpp"
#include "x11/XlibErrorCatcher.hpp"

namespace vistrel::x11 {

namespace {

struct EntryPoints {
    PFNGLXBINDTEXIMAGEEXTPROC bind = nullptr;
    PFNGLXRELEASETEXIMAGEEXTPROC release = nullptr;
};

const EntryPoints& entryPoints() {
    // Looked up once, on first use, and shared by every texture afterwards.
    static const EntryPoints points = [] {
        EntryPoints p;
        p.bind = reinterpret_cast<PFNGLXBINDTEXIMAGEEXTPROC>(
            glXGetProcAddress(reinterpret_cast<const GLubyte*>("glXBindTexImageEXT")));
        p.release = reinterpret_cast<PFNGLXRELEASETEXIMAGEEXTPROC>(
            glXGetProcAddress(reinterpret_cast<const GLubyte*>("glXReleaseTexImageEXT")));
        return p;
    }();
    return points;
}

std::string errorText(const char* what, std::uint8_t code) {
    return std::string(what) + " failed (X error " + std::to_string(code) + ")";
}

// A configuration that binds pixmaps of this depth to 2D textures, the one
// of the pixmap's own visual where there is one.
GLXFBConfig configFor(Display* display, int screen, std::uint8_t depth, xcb_visualid_t visual, bool& bottomUp) {
    const int wanted[] = {GLX_DRAWABLE_TYPE,
                          GLX_PIXMAP_BIT,
                          GLX_BIND_TO_TEXTURE_TARGETS_EXT,
                          GLX_TEXTURE_2D_BIT_EXT,
                          depth == 32 ? GLX_BIND_TO_TEXTURE_RGBA_EXT : GLX_BIND_TO_TEXTURE_RGB_EXT,
                          True,
                          None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, screen, wanted, &count);
    GLXFBConfig chosen = nullptr;
    bool chosenMatchesVisual = false;
    // Stops at the first configuration that matches both depth and visual, since nothing later
    // could be better.
    for (int i = 0; i < count && !chosenMatchesVisual; ++i) {
        XVisualInfo* info = glXGetVisualFromFBConfig(display, configs[i]);
        if (info == nullptr) continue;
        const bool sameDepth = info->depth == depth;
        const bool sameVisual = info->visualid == visual;
        XFree(info);
        // The first configuration of the right depth is kept as a fallback, and only an exact
        // visual replaces it. With visuals 1, 2 and 3 all of depth 24 and visual 3 wanted, 1 is
        // chosen, 2 is skipped, and 3 replaces 1 and ends the loop.
        if (!sameDepth || (chosen != nullptr && !sameVisual)) continue;
        chosen = configs[i];
        chosenMatchesVisual = sameVisual;
    }
    if (chosen != nullptr) {
        // Configurations leave it open or say TRUE where row 0 is the top;
        // only an explicit FALSE puts it at the bottom.
        int inverted = GLX_DONT_CARE;
        // Starts from GLX_DONT_CARE so that a query that fails and writes nothing still counts as
        // top row first.
        glXGetFBConfigAttrib(display, chosen, GLX_Y_INVERTED_EXT, &inverted);
        bottomUp = inverted == False;
    }
    // Frees only the array; the chosen configuration handle belongs to the display and stays
    // valid.
    if (configs != nullptr) XFree(configs);
    return chosen;
}

}  // namespace

GlResult<GlxPixmapTexture> GlxPixmapTexture::bind(const GlxWindowContext& context, xcb_pixmap_t pixmap,
                                                  std::uint8_t depth, xcb_visualid_t visual) {
    const EntryPoints& points = entryPoints();
    // Both are required up front because rebind and destroy call release without checking it
    // again.
    if (points.bind == nullptr || points.release == nullptr) return GlError{"GLX offers no glXBindTexImageEXT"};
    if (depth != 24 && depth != 32) {
        return GlError{"a pixmap of depth " + std::to_string(depth) + " cannot be bound as a texture"};
    }
    Display* display = context.display();
    GlxPixmapTexture texture;
    // Set before anything can fail. While glxPixmap_ is still 0, destroy makes no GLX call, so the
    // early return below is harmless.
    texture.context_ = &context;
    const GLXFBConfig config = configFor(display, context.screen(), depth, visual, texture.rowsBottomUp_);
    if (config == nullptr) {
        return GlError{"no GLX configuration binds pixmaps of depth " + std::to_string(depth) + " as textures"};
    }
    context.errors().takeError();  // an older error is not this request's
    const int attributes[] = {GLX_TEXTURE_TARGET_EXT, GLX_TEXTURE_2D_EXT, GLX_TEXTURE_FORMAT_EXT,
                              depth == 32 ? GLX_TEXTURE_FORMAT_RGBA_EXT : GLX_TEXTURE_FORMAT_RGB_EXT, None};
    texture.glxPixmap_ = glXCreatePixmap(display, config, pixmap, attributes);
    // X errors arrive asynchronously, so a nonzero name proves nothing until the round trip has
    // brought back any refusal.
    if (const std::uint8_t code = context.errors().syncAndTakeError(); code != 0 || texture.glxPixmap_ == 0) {
        // A refused pixmap may still have been given a name.
        if (texture.glxPixmap_ != 0) {
            glXDestroyPixmap(display, texture.glxPixmap_);
            context.errors().syncAndTakeError();
            // Cleared so that the destructor of this local does not destroy the name a second
            // time.
            texture.glxPixmap_ = 0;
        }
        return GlError{errorText("glXCreatePixmap", code)};
    }

    texture.texture_ = GlTexture::create();
    glBindTexture(GL_TEXTURE_2D, texture.texture_.get());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The texture has a single level; capping it at 0 keeps it complete without mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    points.bind(display, texture.glxPixmap_, GLX_FRONT_LEFT_EXT, nullptr);
    // Set before the error check, so an early return below still has the destructor release the
    // image before it destroys the GLX pixmap.
    texture.isBound_ = true;
    // The first bind is checked with a round trip; later ones are not (see rebind).
    if (const std::uint8_t code = context.errors().syncAndTakeError(); code != 0) {
        return GlError{errorText("glXBindTexImageEXT", code)};
    }
    if (auto status = GlCheck::status("binding a pixmap as a texture"); !status) return status.error();
    return texture;
}

GlxPixmapTexture::~GlxPixmapTexture() { destroy(); }

// The source is left with no context, no GLX pixmap and no binding, so its destructor frees
// nothing of what moved here.
GlxPixmapTexture::GlxPixmapTexture(GlxPixmapTexture&& other) noexcept
    : context_(std::exchange(other.context_, nullptr)),
      glxPixmap_(std::exchange(other.glxPixmap_, 0)),
      texture_(std::move(other.texture_)),
      rowsBottomUp_(other.rowsBottomUp_),
      isBound_(std::exchange(other.isBound_, false)) {}

GlxPixmapTexture& GlxPixmapTexture::operator=(GlxPixmapTexture&& other) noexcept {
    if (this != &other) {
        // Frees what this object held before taking over the other's names, which needs the
        // context current, as destruction does.
        destroy();
        context_ = std::exchange(other.context_, nullptr);
        glxPixmap_ = std::exchange(other.glxPixmap_, 0);
        texture_ = std::move(other.texture_);
        rowsBottomUp_ = other.rowsBottomUp_;
        isBound_ = std::exchange(other.isBound_, false);
    }
    return *this;
}

GlStatus GlxPixmapTexture::rebind() {
    // Catches an object that was default-constructed, moved from or abandoned.
    if (context_ == nullptr || glxPixmap_ == 0) return GlError{"no pixmap to bind"};
    const EntryPoints& points = entryPoints();
    Display* display = context_->display();
    glBindTexture(GL_TEXTURE_2D, texture_.get());
    // The extension wants an image released before it is bound again, and the content is only sure
    // to be fresh after a new bind.
    if (isBound_) points.release(display, glxPixmap_, GLX_FRONT_LEFT_EXT);
    points.bind(display, glxPixmap_, GLX_FRONT_LEFT_EXT, nullptr);
    isBound_ = true;
    // No round trip per frame: an error comes in with a later reply (a
    // software driver's bind waits for one anyway) and is seen on the next
    // bind, which then fails.
    if (const std::uint8_t code = context_->errors().takeError(); code != 0) {
        return GlError{errorText("glXBindTexImageEXT", code)};
    }
    return GlCheck::status("binding a pixmap as a texture again");
}

void GlxPixmapTexture::abandon() {
    // With these cleared, the later destructor finds nothing to release or destroy.
    context_ = nullptr;
    glxPixmap_ = 0;
    isBound_ = false;
    texture_.abandon();
}

void GlxPixmapTexture::destroy() {
    if (context_ != nullptr && glxPixmap_ != 0) {
        Display* display = context_->display();
        // The order matters: the image is released while its GLX pixmap still exists, and the
        // texture is deleted last.
        if (isBound_) entryPoints().release(display, glxPixmap_, GLX_FRONT_LEFT_EXT);
        glXDestroyPixmap(display, glxPixmap_);
    }
    // Reset even though the object may be going away, because move assignment calls this on an
    // object that lives on.
    context_ = nullptr;
    glxPixmap_ = 0;
    isBound_ = false;
    texture_.reset();
}

}  // namespace vistrel::x11

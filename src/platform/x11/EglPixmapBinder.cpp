/*
 * Keeps at most one capture surface bound as a texture. create checks both extensions first; after
 * that bind reuses, refreshes or rebuilds the texture, depending on the surface and serial it is
 * given, and unbind or abandon lets it go.
 */
#include "x11/EglPixmapBinder.hpp"

#include <GLES3/gl3.h>

#include <utility>

#include "platform/gl/GlExtensionList.hpp"
#include "x11/X11CaptureSurface.hpp"

namespace vistrel::x11 {

GlResult<std::unique_ptr<EglPixmapBinder>> EglPixmapBinder::create(EGLDisplay display) {
    if (!listsExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_image_pixmap")) {
        return GlError{"EGL cannot make images of pixmaps here (no EGL_KHR_image_pixmap)"};
    }
    if (!listsExtension(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), "GL_OES_EGL_image")) {
        return GlError{"the OpenGL ES context cannot texture from EGL images (no GL_OES_EGL_image)"};
    }
    return std::unique_ptr<EglPixmapBinder>(new EglPixmapBinder(display));
}

GlResult<X11BoundPixmap> EglPixmapBinder::bind(const std::shared_ptr<X11CaptureSurface>& surface,
                                               std::uint64_t serial) {
    if (!surface) return GlError{"no surface to bind"};
    if (surface == surface_ && texture_) {
        // With serial 7 bound, asking for 7 again returns the texture as it is, while 8 names the
        // image again first.
        if (serial == serial_) return texture_->bound();
        if (auto status = texture_->rebind(); !status) {
            // A texture that failed to refresh is dropped, so the next call builds a new one.
            unbind();
            return status.error();
        }
        serial_ = serial;
        return texture_->bound();
    }
    unbind();
    // Stays empty when withPixmap does not run the callback, which tells a retired surface from a
    // failed bind.
    std::optional<GlResult<EglPixmapTexture>> made;
    surface->withPixmap([&](xcb_pixmap_t pixmap) { made = EglPixmapTexture::bind(display_, pixmap); });
    if (!made) return GlError{"the capture surface was retired before it was bound"};
    if (!*made) return made->error();
    texture_.emplace(std::move(*made).value());
    surface_ = surface;
    serial_ = serial;
    return texture_->bound();
}

void EglPixmapBinder::unbind() {
    texture_.reset();
    surface_.reset();
    serial_ = 0;
}

void EglPixmapBinder::abandon() {
    // Must come before reset, or the texture's destructor would try to delete a name that went
    // with the context.
    if (texture_) texture_->abandon();
    texture_.reset();
    surface_.reset();
    serial_ = 0;
}

}  // namespace vistrel::x11

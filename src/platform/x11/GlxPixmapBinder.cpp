/*
 * Keeps at most one capture surface bound as a texture and decides how much work a bind request
 * needs. A new surface gets a new texture, a known surface with a new serial is rebound, and the
 * same serial returns the existing texture untouched. The pixmap is used only inside withPixmap,
 * whose callback does not run once the surface is retired, so an optional left empty tells that
 * case apart from a GLX error.
 */
#include "x11/GlxPixmapBinder.hpp"

#include <utility>

#include "x11/GlxWindowContext.hpp"
#include "x11/X11CaptureSurface.hpp"
#include "x11/XlibErrorCatcher.hpp"

namespace vistrel::x11 {

GlResult<std::unique_ptr<GlxPixmapBinder>> GlxPixmapBinder::create(const GlxWindowContext& context) {
    if (!context.hasExtension("GLX_EXT_texture_from_pixmap")) {
        return GlError{"GLX cannot bind pixmaps here (no GLX_EXT_texture_from_pixmap)"};
    }
    return std::unique_ptr<GlxPixmapBinder>(new GlxPixmapBinder(context));
}

GlResult<X11BoundPixmap> GlxPixmapBinder::bind(const std::shared_ptr<X11CaptureSurface>& surface,
                                               std::uint64_t serial) {
    if (!surface) return GlError{"no surface to bind"};
    if (surface != surface_ || !texture_) return bindNew(surface, serial);
    if (serial == serial_) return texture_->bound();
    std::optional<GlStatus> status;
    // Rebinding reads the pixmap by its XID, which only the live surface still owns.
    surface->withPixmap([&](xcb_pixmap_t) { status = texture_->rebind(); });
    if (!status) status = GlStatus(GlError{"the capture surface was retired"});
    if (!*status) {
        const GlError error = status->error();
        // Dropping everything makes the next call for this surface take the bindNew path instead
        // of retrying a broken binding.
        unbind();
        return error;
    }
    serial_ = serial;
    return texture_->bound();
}

GlResult<X11BoundPixmap> GlxPixmapBinder::bindNew(const std::shared_ptr<X11CaptureSurface>& surface,
                                                  std::uint64_t serial) {
    // The old binding goes first, so a failure below leaves the binder empty, not holding the
    // previous surface.
    unbind();
    std::optional<GlResult<GlxPixmapTexture>> made;
    surface->withPixmap([&](xcb_pixmap_t pixmap) {
        made = GlxPixmapTexture::bind(context_, pixmap, surface->depth(), surface->visual());
    });
    if (!made) return GlError{"the capture surface was retired before it was bound"};
    if (!*made) {
        // The failed attempt's own clean-up may have drawn errors of its own.
        context_.errors().syncAndTakeError();
        return made->error();
    }
    texture_.emplace(std::move(*made).value());
    surface_ = surface;
    serial_ = serial;
    return texture_->bound();
}

void GlxPixmapBinder::unbind() {
    // The texture goes before the surface, so the GLX pixmap is released while the surface is
    // still held.
    texture_.reset();
    surface_.reset();
    serial_ = 0;
}

void GlxPixmapBinder::abandon() {
    // Once abandoned, the texture holds no names, so the reset below makes no GLX call on a lost
    // context.
    if (texture_) texture_->abandon();
    texture_.reset();
    surface_.reset();
    serial_ = 0;
}

}  // namespace vistrel::x11

#pragma once

#include <cstdint>

#include <xcb/xcb.h>

#include "platform/gl/GlObject.hpp"
#include "platform/gl/GlResult.hpp"
#include "x11/X11BoundPixmap.hpp"

namespace vistrel::x11 {

class GlxWindowContext;

// One pixmap bound as a texture through GLX_EXT_texture_from_pixmap: the GLX
// pixmap made over it, and the texture it is bound to. The GLX pixmap holds
// the server's pixmap alive, but rebinding reads it by its XID, which must
// therefore still be its owner's (see X11CaptureSurface::withPixmap).
//
// Move-only. Every call, destruction included, needs the context current;
// destruction releases the binding, destroys the GLX pixmap and deletes the
// texture.
class GlxPixmapTexture {
public:
    // Binds `pixmap` (of `depth` bits, holding pixels of `visual`) to a new
    // texture. An error when no GLX configuration binds that depth, or the
    // server refuses.
    static GlResult<GlxPixmapTexture> bind(const GlxWindowContext& context, xcb_pixmap_t pixmap,
                                           std::uint8_t depth, xcb_visualid_t visual);

    GlxPixmapTexture() = default;
    ~GlxPixmapTexture();
    GlxPixmapTexture(GlxPixmapTexture&& other) noexcept;
    GlxPixmapTexture& operator=(GlxPixmapTexture&& other) noexcept;
    GlxPixmapTexture(const GlxPixmapTexture&) = delete;
    GlxPixmapTexture& operator=(const GlxPixmapTexture&) = delete;

    // Binds again, so the texture shows what the pixmap holds now.
    GlStatus rebind();
    X11BoundPixmap bound() const { return {texture_.get(), rowsBottomUp_}; }
    // Forgets every name without freeing it: the context is gone.
    void abandon();

private:
    void destroy();

    const GlxWindowContext* context_ = nullptr;
    unsigned long glxPixmap_ = 0;  // a GLXPixmap
    GlTexture texture_;
    bool rowsBottomUp_ = false;
    bool isBound_ = false;
};

}  // namespace vistrel::x11

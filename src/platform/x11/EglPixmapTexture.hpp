#pragma once

#include <EGL/egl.h>

#include <xcb/xcb.h>

#include "platform/gl/GlObject.hpp"
#include "platform/gl/GlResult.hpp"
#include "x11/X11BoundPixmap.hpp"

namespace vistrel::x11 {

// One pixmap bound as a texture through an EGL image (EGL_KHR_image_pixmap,
// GL_OES_EGL_image): the image made from the pixmap, and the texture that is
// its sibling. The image holds the pixmap's memory itself, not its XID.
//
// Move-only. Every call, destruction included, needs the context current;
// destruction deletes the texture and destroys the image.
class EglPixmapTexture {
public:
    // An image of `pixmap` on `display` and a new texture over it; an error
    // when the driver refuses the pixmap.
    static GlResult<EglPixmapTexture> bind(EGLDisplay display, xcb_pixmap_t pixmap);

    EglPixmapTexture() = default;
    ~EglPixmapTexture();
    EglPixmapTexture(EglPixmapTexture&& other) noexcept;
    EglPixmapTexture& operator=(EglPixmapTexture&& other) noexcept;
    EglPixmapTexture(const EglPixmapTexture&) = delete;
    EglPixmapTexture& operator=(const EglPixmapTexture&) = delete;

    // Points the texture at the image again, for what the pixmap holds now.
    GlStatus rebind();
    X11BoundPixmap bound() const { return {texture_.get(), false}; }
    // Forgets every name without freeing it: the context is gone.
    void abandon();

private:
    void destroy();

    EGLDisplay display_ = EGL_NO_DISPLAY;
    void* image_ = nullptr;  // an EGLImageKHR
    GlTexture texture_;
};

}  // namespace vistrel::x11

#pragma once

#include <EGL/egl.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/gl/GlResult.hpp"
#include "x11/EglPixmapTexture.hpp"
#include "x11/X11PixmapBinder.hpp"

namespace vistrel::x11 {

// Binds capture surfaces through EGL images of their pixmaps, in the EGL
// context the stage already draws with, where the display offers
// EGL_KHR_image_pixmap and the context GL_OES_EGL_image (Mesa's DRI3
// drivers). The texture is the pixmap's own memory: nothing is copied.
// Mesa's software EGL on X11 offers no pixmap images.
class EglPixmapBinder final : public X11PixmapBinder {
public:
    // A binder, or why the display cannot make images of pixmaps. The context
    // on `display` must be current.
    static GlResult<std::unique_ptr<EglPixmapBinder>> create(EGLDisplay display);

    const char* extensionName() const override { return "EGL_KHR_image_pixmap"; }
    GlResult<X11BoundPixmap> bind(const std::shared_ptr<X11CaptureSurface>& surface, std::uint64_t serial) override;
    void unbind() override;
    void abandon() override;

private:
    explicit EglPixmapBinder(EGLDisplay display) : display_(display) {}

    EGLDisplay display_ = EGL_NO_DISPLAY;
    std::shared_ptr<X11CaptureSurface> surface_;  // the surface bound, if any
    std::uint64_t serial_ = 0;
    std::optional<EglPixmapTexture> texture_;
};

}  // namespace vistrel::x11

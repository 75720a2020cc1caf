#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/gl/GlResult.hpp"
#include "x11/GlxPixmapTexture.hpp"
#include "x11/X11PixmapBinder.hpp"

namespace vistrel::x11 {

class GlxWindowContext;

// Binds capture surfaces through GLX_EXT_texture_from_pixmap, in a context
// made by GlxWindowContext, which must outlive the binder. On Mesa's software
// driver each bind copies the pixmap into the texture; on a DRI3 driver the
// texture is the pixmap's own memory.
class GlxPixmapBinder final : public X11PixmapBinder {
public:
    // A binder, or why the context's display cannot bind pixmaps.
    static GlResult<std::unique_ptr<GlxPixmapBinder>> create(const GlxWindowContext& context);

    const char* extensionName() const override { return "GLX_EXT_texture_from_pixmap"; }
    GlResult<X11BoundPixmap> bind(const std::shared_ptr<X11CaptureSurface>& surface, std::uint64_t serial) override;
    void unbind() override;
    void abandon() override;

private:
    explicit GlxPixmapBinder(const GlxWindowContext& context) : context_(context) {}
    GlResult<X11BoundPixmap> bindNew(const std::shared_ptr<X11CaptureSurface>& surface, std::uint64_t serial);

    const GlxWindowContext& context_;
    std::shared_ptr<X11CaptureSurface> surface_;  // the surface bound, if any
    std::uint64_t serial_ = 0;
    std::optional<GlxPixmapTexture> texture_;
};

}  // namespace vistrel::x11

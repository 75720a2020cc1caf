#pragma once

#include <array>
#include <optional>

#include "platform/PixelBuffer.hpp"
#include "platform/RGBAColor.hpp"
#include "platform/gl/GlObject.hpp"
#include "platform/gl/GlResult.hpp"

namespace vistrel {

// Draws what a canvas shows above the stage picture: solid rectangles and
// premultiplied images, blended source-over. Geometry is in framebuffer
// pixels with the origin at the bottom-left, y up: GL's window coordinates,
// which are also the canvas's bottom-left coordinates times the backing scale.
//
// Thread and context: every call, destruction included, needs the context
// the painter was built in to be current on the calling thread.
class GlOverlayPainter {
public:
    // The images the painter keeps, one texture each.
    enum class Image { halo, caption, cursor };
    struct PixelRect {
        double x = 0.0;
        double y = 0.0;
        double width = 0.0;
        double height = 0.0;
    };

    static GlResult<GlOverlayPainter> build();

    GlOverlayPainter(GlOverlayPainter&&) noexcept = default;
    GlOverlayPainter& operator=(GlOverlayPainter&&) noexcept = default;
    GlOverlayPainter(const GlOverlayPainter&) = delete;
    GlOverlayPainter& operator=(const GlOverlayPainter&) = delete;

    // Binds the window's framebuffer over its whole size and turns blending on.
    void begin(int framebufferWidth, int framebufferHeight);
    // A rectangle of one colour (straight alpha, as the overlays describe it).
    void fillRect(const PixelRect& rect, const RGBAColor& colour);
    // The four edges of a rectangle, `width` pixels wide, inside `rect`.
    void strokeRectInside(const PixelRect& rect, double width, const RGBAColor& colour);
    // Replaces one image: premultiplied BGRA, rows top to bottom. An empty
    // image forgets it.
    GlStatus setImage(Image which, const PixelBuffer& premultipliedBgra);
    bool hasImage(Image which) const;
    // Draws the image stretched over the rectangle, its top row at the top.
    void drawImage(Image which, const PixelRect& rect);
    // Leaves blending off again, as the stage program expects.
    void end();

    // Forgets every name without deleting it (the context has gone).
    void abandon();

private:
    GlOverlayPainter() = default;
    void drawQuad(const PixelRect& rect, GLuint texture, const std::array<float, 4>& tint);

    GlProgram program_;
    GlTexture white_;
    std::array<GlTexture, 3> images_;
    std::array<bool, 3> hasImage_{false, false, false};
    GLint quadLocation_ = -1;
    GLint tintLocation_ = -1;
    int framebufferWidth_ = 1;
    int framebufferHeight_ = 1;
};

}  // namespace vistrel

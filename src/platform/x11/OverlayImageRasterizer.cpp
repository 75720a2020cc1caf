/*
 * Draws a halo circle or a caption banner into a temporary cairo image surface and copies the
 * result into a PixelBuffer. Both drawings take the same path: size the surface in whole pixels,
 * scale the context so that later coordinates are in points, draw, then pass the surface to
 * toPixelBuffer. Surface, context, layout and font are held by smart pointers with their own
 * deleters, so they are freed when the function returns. Nothing is kept between calls.
 */
#include "x11/OverlayImageRasterizer.hpp"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace vistrel::x11 {

namespace {

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct LayoutDeleter {
    void operator()(PangoLayout* l) const { g_object_unref(l); }
};
struct FontDeleter {
    void operator()(PangoFontDescription* f) const { pango_font_description_free(f); }
};

using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Cairo = std::unique_ptr<cairo_t, CairoDeleter>;

void setColour(cairo_t* cr, const RGBAColor& c) { cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha); }

// Cairo's ARGB32 is a native-endian word per pixel, premultiplied: on a
// little-endian machine its bytes are B, G, R, A, which is what the canvas
// uploads. Words are assembled explicitly so a big-endian machine agrees.
PixelBuffer toPixelBuffer(cairo_surface_t* surface) {
    // Cairo may hold drawing back, so the flush must come before the memory is read directly.
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    // Bytes from one row to the next; it may be more than width * 4, so rows are located with it
    // and not with the width.
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    PixelBuffer out = PixelBuffer::make(width, height);
    if (data == nullptr) return out;
    for (int y = 0; y < height; ++y) {
        const unsigned char* from = data + static_cast<std::ptrdiff_t>(y) * stride;
        std::uint8_t* to = out.row(y);
        for (int x = 0; x < width; ++x) {
            std::uint32_t word = 0;
            std::memcpy(&word, from + x * 4, 4);
            // Opaque red is the word 0xFFFF0000 and comes out as the bytes 0, 0, 255, 255.
            to[x * 4 + 0] = static_cast<std::uint8_t>(word & 0xFF);
            to[x * 4 + 1] = static_cast<std::uint8_t>((word >> 8) & 0xFF);
            to[x * 4 + 2] = static_cast<std::uint8_t>((word >> 16) & 0xFF);
            to[x * 4 + 3] = static_cast<std::uint8_t>((word >> 24) & 0xFF);
        }
    }
    return out;
}

// Rounds up so that no part of the drawing is cut off, and gives at least 1 so that the image is
// never empty: 10.2 points at scale 2 give 21 pixels, 0 points give 1.
int pixels(double points, double scale) { return std::max(1, static_cast<int>(std::ceil(points * scale))); }

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // At most half the shorter side, so that the corner arcs cannot overlap: a 40 x 20 box limits
    // a radius of 15 to 10. A negative radius, as caption gets when the border is wide and the
    // corner small, becomes 0 and leaves square corners.
    r = std::clamp(r, 0.0, std::min(w, h) * 0.5);
    // Starts without a current point, so no stray line leads to the first arc. After that
    // cairo_arc itself draws the straight side from the end of one corner to the start of the
    // next.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

}  // namespace

// Half the stroke lies outside the circle, and one point more is left for smoothing: a line width
// of 4 gives 3.
double OverlayImageRasterizer::haloMargin(const StageOverlays::Halo& halo) { return halo.lineWidth * 0.5 + 1.0; }

PixelBuffer OverlayImageRasterizer::halo(const StageOverlays::Halo& halo, double scale) {
    const double margin = haloMargin(halo);
    const double w = halo.circleBounds.width() + 2 * margin;
    const double h = halo.circleBounds.height() + 2 * margin;
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels(w, scale), pixels(h, scale)));
    Cairo cr(cairo_create(surface.get()));
    cairo_scale(cr.get(), scale, scale);
    // The shorter side decides the radius. Bounds of 40 x 30 with a line width of 4 give an image
    // of 46 x 36 points, with a circle of radius 15 centred at 23, 18.
    const double radius = std::min(halo.circleBounds.width(), halo.circleBounds.height()) * 0.5;
    cairo_arc(cr.get(), w * 0.5, h * 0.5, radius, 0, 2 * M_PI);
    setColour(cr.get(), halo.fill);
    // Keeps the path for the stroke, which is painted second and so covers the rim of the fill.
    cairo_fill_preserve(cr.get());
    setColour(cr.get(), halo.stroke);
    cairo_set_line_width(cr.get(), halo.lineWidth);
    cairo_stroke(cr.get());
    return toPixelBuffer(surface.get());
}

PixelBuffer OverlayImageRasterizer::caption(const StageOverlays::Caption& caption, double scale) {
    const double w = caption.bannerFrame.width();
    const double h = caption.bannerFrame.height();
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels(w, scale), pixels(h, scale)));
    Cairo cr(cairo_create(surface.get()));
    cairo_scale(cr.get(), scale, scale);

    roundedRect(cr.get(), 0, 0, w, h, caption.cornerRadius);
    setColour(cr.get(), caption.background);
    cairo_fill(cr.get());
    // The border lies inside the banner's edge and follows its corners.
    const double inset = caption.borderWidth * 0.5;
    roundedRect(cr.get(), inset, inset, w - 2 * inset, h - 2 * inset, caption.cornerRadius - inset);
    setColour(cr.get(), caption.border);
    cairo_set_line_width(cr.get(), caption.borderWidth);
    cairo_stroke(cr.get());

    // The text frame is in the banner's y-up coordinates; the image runs top down.
    const Rect& text = caption.textFrame;
    // With a banner 100 high and a text frame at minY 10, height 30, the text starts 60 below the
    // top.
    const double textTop = h - (text.minY() + text.height());
    std::unique_ptr<PangoLayout, LayoutDeleter> layout(pango_cairo_create_layout(cr.get()));
    std::unique_ptr<PangoFontDescription, FontDeleter> font(pango_font_description_from_string("Sans"));
    pango_font_description_set_absolute_size(font.get(), caption.fontSize * PANGO_SCALE);
    pango_layout_set_font_description(layout.get(), font.get());
    // The floor of 1 keeps width and height positive, because Pango reads a negative width as no
    // wrapping and a negative height as a number of lines.
    pango_layout_set_width(layout.get(), static_cast<int>(std::max(1.0, text.width()) * PANGO_SCALE));
    pango_layout_set_height(layout.get(), static_cast<int>(std::max(1.0, text.height()) * PANGO_SCALE));
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
    pango_layout_set_alignment(layout.get(), PANGO_ALIGN_CENTER);
    pango_layout_set_text(layout.get(), caption.text.c_str(), static_cast<int>(caption.text.size()));
    // Pango lays out at least one line even if it is taller than the height set, so the clip is
    // what holds the glyphs inside the text frame.
    cairo_rectangle(cr.get(), text.minX(), textTop, text.width(), text.height());
    cairo_clip(cr.get());
    cairo_move_to(cr.get(), text.minX(), textTop);
    setColour(cr.get(), caption.textColor);
    pango_cairo_show_layout(cr.get(), layout.get());
    return toPixelBuffer(surface.get());
}

}  // namespace vistrel::x11

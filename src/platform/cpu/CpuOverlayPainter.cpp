/*
 * Draws the overlays and the pointer straight into the pixels of a finished frame. paint clips the
 * area, then runs the element painters in a fixed order, so each blends over what the earlier ones
 * left in the image. Shapes go through toPixels and forEachPixel, which asks a coverage function
 * about each candidate pixel and passes the answer to Blend; ready-made images are composited with
 * integer arithmetic instead. The row functions rest on the same geometry and must be kept in step
 * with the painters, or a redraw limited to their rows would leave stale pixels behind.
 */
#include "platform/cpu/CpuOverlayPainter.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace vistrel {

namespace {

// How much of the pixel span [p, p + 1) lies inside [a, b).
double overlap(int p, double a, double b) {
    // For [3.25, 10), pixel 3 gives 4 - 3.25 = 0.75 and pixel 4 gives 1; a pixel outside the
    // interval gives a negative length, which the clamp turns into 0.
    return std::clamp(std::min(b, p + 1.0) - std::max(a, static_cast<double>(p)), 0.0, 1.0);
}

// Source-over of a straight-alpha colour at some coverage onto opaque BGRA
// pixels. The full-coverage terms are worked out once per colour: most
// pixels of a stroke or a band are fully covered, and give the same bytes
// either way.
class Blend {
public:
    explicit Blend(const RGBAColor& c) : colour_(c), full_(termsAt(1.0)) {}

    void operator()(std::uint8_t* p, double coverage) const {
        if (coverage >= 1.0) {
            apply(p, full_);
        } else {
            apply(p, termsAt(coverage));
        }
    }

private:
    struct Terms {
        double keep = 1.0;  // 1 - alpha
        double added[3] = {0.0, 0.0, 0.0};  // blue, green, red times 255 times alpha
        bool visible = false;
    };

    // Scales the colour's alpha by the coverage and premultiplies the channels with it. Red 1 at
    // alpha 0.5 and coverage 0.5 gives a = 0.25, keep = 0.75 and 63.75 added, so a red byte of 100
    // becomes 138.75, stored as 139.
    Terms termsAt(double coverage) const {
        Terms t;
        const double a = std::clamp(colour_.alpha * coverage, 0.0, 1.0);
        if (a <= 0.0) return t;
        const double comps[3] = {colour_.blue, colour_.green, colour_.red};
        t.keep = 1.0 - a;
        for (int k = 0; k < 3; ++k) t.added[k] = std::clamp(comps[k], 0.0, 1.0) * 255.0 * a;
        t.visible = true;
        return t;
    }

    static void apply(std::uint8_t* p, const Terms& t) {
        // With no alpha the pixel stays wholly untouched, its alpha byte included.
        if (!t.visible) return;
        for (int k = 0; k < 3; ++k) {
            const double v = p[k] * t.keep + t.added[k];
            // Non-negative after the clamp, so adding a half and truncating
            // rounds as lround does, without a library call per channel.
            p[k] = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0) + 0.5);
        }
        p[3] = 255;
    }

    // Must stay declared before full_: members are initialised in this order, and termsAt reads
    // colour_ while full_ is being built.
    RGBAColor colour_;
    Terms full_;
};

// Pixels whose whole span lies inside a box: a stroke's coverage there is
// exactly zero, so painting a frame need not visit them.
struct PixelHole {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Rounds inwards, so that partly covered edge pixels stay out of the hole and are still
    // painted. An inner box from 2.5 to 9.5 gives pixels 3 to 8; pixels 2 and 9 are visited. A
    // collapsed box gives an empty hole.
    static PixelHole inside(double bx0, double by0, double bx1, double by1) {
        return {static_cast<int>(std::ceil(bx0)), static_cast<int>(std::ceil(by0)), static_cast<int>(std::floor(bx1)),
                static_cast<int>(std::floor(by1))};
    }
    bool holdsRow(int y) const { return x1 > x0 && y >= y0 && y < y1; }
};

// Visits every pixel of the box [x0, x1) x [y0, y1) (pixels, y down) that
// lies in `area` and in the image, with the coverage `coverageAt` gives it,
// except those in `hole`.
template <typename Coverage>
void forEachPixel(const CpuSurface& image, CpuArea area, double x0, double y0, double x1, double y1,
                  const Coverage& coverageAt, const RGBAColor& colour, PixelHole hole = {}) {
    // The box is rounded outwards to take in its partly covered edge pixels, then cut to the area
    // and the image. If nothing is left, the end does not pass the start and the loops do not run.
    const int top = std::max({static_cast<int>(std::floor(y0)), area.rows.begin, 0});
    const int bottom = std::min({static_cast<int>(std::ceil(y1)), area.rows.end, image.height});
    const int left = std::max({static_cast<int>(std::floor(x0)), area.columns.begin, 0});
    const int right = std::min({static_cast<int>(std::ceil(x1)), area.columns.end, image.width});
    const Blend blend(colour);
    auto span = [&](std::uint8_t* row, int y, int from, int to) {
        for (int x = from; x < to; ++x) {
            const double c = coverageAt(x, y);
            if (c > 0.0) blend(row + static_cast<std::size_t>(x) * 4, c);
        }
    };
    for (int y = top; y < bottom; ++y) {
        std::uint8_t* row = image.row(y);
        if (hole.holdsRow(y)) {
            // The row is painted in two runs, left and right of the hole. The min and max keep
            // both runs within the clipped columns, and a run that falls wholly inside the hole
            // comes out empty.
            span(row, y, left, std::min(right, hole.x0));
            span(row, y, std::max(left, hole.x1), right);
        } else {
            span(row, y, left, right);
        }
    }
}

// Coverage of an axis-aligned box, exact for each pixel.
double boxCoverage(int x, int y, double x0, double y0, double x1, double y1) {
    return overlap(x, x0, x1) * overlap(y, y0, y1);
}

// Coverage of a rounded box at a pixel from its signed distance, about one
// pixel of soft edge.
double roundedBoxCoverage(int x, int y, double x0, double y0, double x1, double y1, double radius) {
    const double cx = (x0 + x1) * 0.5;
    const double cy = (y0 + y1) * 0.5;
    // A corner cannot be rounder than half the shorter side. The box must not be inverted, since
    // std::clamp needs an upper bound that is not below its lower one.
    const double r = std::clamp(radius, 0.0, std::min(x1 - x0, y1 - y0) * 0.5);
    // Distances of the pixel's centre from the straight part of the box, with the corner radius
    // taken off each half side. Both are positive only in a corner, where hypot then measures from
    // the corner's centre.
    const double qx = std::abs(x + 0.5 - cx) - ((x1 - x0) * 0.5 - r);
    const double qy = std::abs(y + 0.5 - cy) - ((y1 - y0) * 0.5 - r);
    const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    // Negative inside the shape, positive outside. For a box 20 pixels high with radius 4, the top
    // row away from the corners has qy = 9.5 - 6 = 3.5, so d = -0.5 and the coverage is 1; the row
    // above has d = 0.5 and gets 0.
    const double d = outside + std::min(std::max(qx, qy), 0.0) - r;
    return std::clamp(0.5 - d, 0.0, 1.0);
}

// Falls from 1 to 0 over one pixel around the edge: with radius 10, a pixel centre 9.5 away gets
// 1, one 10 away 0.5 and one 10.5 away 0.
double discCoverage(int x, int y, double cx, double cy, double radius) {
    const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
    return std::clamp(radius - d + 0.5, 0.0, 1.0);
}

}  // namespace

// Flipping y makes the rectangle's upper edge the smaller pixel row. In a view 600 points high at
// scale 2, y from 10 to 50 becomes rows 1100 to 1180. Fractions are kept, as the coverage
// functions turn them into soft edges.
CpuOverlayPainter::PixelRect CpuOverlayPainter::toPixels(const Rect& bottomLeft) const {
    return {bottomLeft.minX() * scale_, (viewSize_.height - bottomLeft.maxY()) * scale_, bottomLeft.maxX() * scale_,
            (viewSize_.height - bottomLeft.minY()) * scale_};
}

// The margin is in pixels, not points. Edges are rounded outwards and one more row is added on
// each side before clipping: 10.4 to 20.2 with margin 1.5 gives rows 7 to 22.
CpuRowRange CpuOverlayPainter::rowsOf(const PixelRect& r, double margin, int height) {
    const CpuRowRange rows{static_cast<int>(std::floor(r.y0 - margin)) - 1,
                           static_cast<int>(std::ceil(r.y1 + margin)) + 1};
    return rows.clippedTo(height);
}

CpuRowRange CpuOverlayPainter::borderRows(const StageOverlays::Border& border, int height) const {
    if (border.hidden) return {};
    // Half the stroke lies outside the path, so the margin is half the line width, brought to
    // pixels.
    return rowsOf(toPixels(border.path), border.lineWidth * 0.5 * scale_, height);
}

CpuRowRange CpuOverlayPainter::railRows(const StageOverlays::Rail& rail, int height) const {
    if (rail.hidden) return {};
    // No margin is needed, because the rail's border is drawn inside its frame.
    return rowsOf(toPixels(rail.frame), 0.0, height);
}

CpuRowRange CpuOverlayPainter::haloRows(const StageOverlays::Halo& halo, int height) const {
    if (halo.hidden) return {};
    return rowsOf(toPixels(halo.circleBounds), halo.lineWidth * 0.5 * scale_, height);
}

CpuRowRange CpuOverlayPainter::captionRows(const StageOverlays::Caption& caption, int height) const {
    if (caption.hidden) return {};
    return rowsOf(toPixels(caption.bannerFrame), 0.0, height);
}

CpuRowRange CpuOverlayPainter::cursorRows(const CpuCursorSprite& cursor, int height) {
    if (!cursor.isVisible()) return {};
    // The position is already in pixels, so no scale or flip applies. This must be the same
    // placement as in paintCursor: y 100.7 with hotspot 4 puts the sprite's top at row 96.
    const int top = static_cast<int>(std::floor(cursor.position->y)) - cursor.hotspotY;
    return CpuRowRange{top - 1, top + cursor.height + 1}.clippedTo(height);
}

void CpuOverlayPainter::paint(const CpuSurface& image, const StageOverlays& overlays, const CpuCursorSprite& cursor,
                              CpuArea area) const {
    // Clipping also turns an area with open columns into one that ends at the image's width.
    const CpuArea clipped = area.clippedTo(image.width, image.height);
    if (image.isEmpty() || clipped.isEmpty()) return;
    paintBorder(image, overlays.border, clipped);
    paintRail(image, overlays.rail, clipped);
    paintHalo(image, overlays.halo, clipped);
    paintCaption(image, overlays.caption, clipped);
    paintCursor(image, cursor, clipped);
}

// The stroke is centred on the path, as a shape layer strokes.
void CpuOverlayPainter::paintBorder(const CpuSurface& image, const StageOverlays::Border& border, CpuArea area) const {
    if (border.hidden || border.lineWidth <= 0.0) return;
    const PixelRect p = toPixels(border.path);
    const double h = border.lineWidth * 0.5 * scale_;
    const PixelRect outer{p.x0 - h, p.y0 - h, p.x1 + h, p.y1 + h};
    // Coverage is the outer box less the inner one. With h = 1.5 and a left edge at 10, the stroke
    // runs from 8.5 to 11.5: pixels 8 and 11 get a half, 9 and 10 are full. A stroke wider than
    // the path leaves no inner box, so the whole outer box is filled.
    const PixelRect inner{p.x0 + h, p.y0 + h, p.x1 - h, p.y1 - h};
    forEachPixel(
        image, area, outer.x0, outer.y0, outer.x1, outer.y1,
        [&](int x, int y) {
            const double in = inner.x1 > inner.x0 && inner.y1 > inner.y0
                                  ? boxCoverage(x, y, inner.x0, inner.y0, inner.x1, inner.y1)
                                  : 0.0;
            return boxCoverage(x, y, outer.x0, outer.y0, outer.x1, outer.y1) - in;
        },
        border.stroke, PixelHole::inside(inner.x0, inner.y0, inner.x1, inner.y1));
}

// A layer's border lies inside its frame, above its background.
void CpuOverlayPainter::paintRail(const CpuSurface& image, const StageOverlays::Rail& rail, CpuArea area) const {
    if (rail.hidden) return;
    const PixelRect f = toPixels(rail.frame);
    // The background fills the whole frame, so a translucent border drawn afterwards blends with
    // it rather than with the picture below.
    forEachPixel(
        image, area, f.x0, f.y0, f.x1, f.y1, [&](int x, int y) { return boxCoverage(x, y, f.x0, f.y0, f.x1, f.y1); },
        rail.background);
    const double w = rail.borderWidth * scale_;
    if (w <= 0.0) return;
    const PixelRect inner{f.x0 + w, f.y0 + w, f.x1 - w, f.y1 - w};
    forEachPixel(
        image, area, f.x0, f.y0, f.x1, f.y1,
        [&](int x, int y) {
            const double in = inner.x1 > inner.x0 && inner.y1 > inner.y0
                                  ? boxCoverage(x, y, inner.x0, inner.y0, inner.x1, inner.y1)
                                  : 0.0;
            return boxCoverage(x, y, f.x0, f.y0, f.x1, f.y1) - in;
        },
        rail.border, PixelHole::inside(inner.x0, inner.y0, inner.x1, inner.y1));
}

void CpuOverlayPainter::paintHalo(const CpuSurface& image, const StageOverlays::Halo& halo, CpuArea area) const {
    if (halo.hidden) return;
    const PixelRect b = toPixels(halo.circleBounds);
    const double cx = (b.x0 + b.x1) * 0.5;
    const double cy = (b.y0 + b.y1) * 0.5;
    // Bounds that are not square hold the largest centred circle that fits.
    const double r = std::min(b.x1 - b.x0, b.y1 - b.y0) * 0.5;
    const double h = halo.lineWidth * 0.5 * scale_;
    // The soft edge ends half a pixel beyond the stroke; the extra pixel keeps it from being cut
    // off by the box.
    const double reach = r + h + 1.0;
    forEachPixel(
        image, area, cx - reach, cy - reach, cx + reach, cy + reach,
        [&](int x, int y) { return discCoverage(x, y, cx, cy, r); }, halo.fill);
    if (h <= 0.0) return;
    // The ring is a larger disc less a smaller one. With r = 20 and h = 2, coverage is a half at
    // distances 18 and 22 and full at 20. The fill reaches r, so it shows through the inner half
    // of a translucent stroke.
    forEachPixel(
        image, area, cx - reach, cy - reach, cx + reach, cy + reach,
        [&](int x, int y) { return discCoverage(x, y, cx, cy, r + h) - discCoverage(x, y, cx, cy, r - h); },
        halo.stroke);
}

// Without a rasterised banner (no font renderer was given) the banner is
// drawn here, without its text.
void CpuOverlayPainter::paintCaption(const CpuSurface& image, const StageOverlays::Caption& caption,
                                     CpuArea area) const {
    if (caption.hidden) return;
    const PixelRect f = toPixels(caption.bannerFrame);
    if (captionImage_ != nullptr) {
        // The corner is rounded to a whole pixel so the banner is copied one to one, without
        // resampling that would blur its text. Its size comes from the image, not from the frame.
        paintImage(image, *captionImage_, static_cast<int>(std::lround(f.x0)), static_cast<int>(std::lround(f.y0)),
                   area);
        return;
    }
    const double radius = caption.cornerRadius * scale_;
    forEachPixel(
        image, area, f.x0, f.y0, f.x1, f.y1,
        [&](int x, int y) { return roundedBoxCoverage(x, y, f.x0, f.y0, f.x1, f.y1, radius); }, caption.background);
    const double w = caption.borderWidth * scale_;
    if (w <= 0.0) return;
    forEachPixel(
        image, area, f.x0, f.y0, f.x1, f.y1,
        [&](int x, int y) {
            // The inner box is used only while it has a positive size, which roundedBoxCoverage
            // needs. Taking w off the radius keeps both arcs on the same centre and the ring
            // evenly wide: radius 12 with w = 2 gives 10.
            const double inner = (f.x1 - f.x0 > 2 * w && f.y1 - f.y0 > 2 * w)
                                     ? roundedBoxCoverage(x, y, f.x0 + w, f.y0 + w, f.x1 - w, f.y1 - w,
                                                          std::max(radius - w, 0.0))
                                     : 0.0;
            return roundedBoxCoverage(x, y, f.x0, f.y0, f.x1, f.y1, radius) - inner;
        },
        caption.border);
}

// Premultiplied source-over of a BGRA image with its top-left corner at
// (left, top).
void CpuOverlayPainter::paintImage(const CpuSurface& image, const PixelBuffer& overlay, int left, int top,
                                   CpuArea area) {
    const int y0 = std::max({top, area.rows.begin, 0});
    const int y1 = std::min({top + overlay.height, area.rows.end, image.height});
    const int x0 = std::max({left, area.columns.begin, 0});
    const int x1 = std::min({left + overlay.width, area.columns.end, image.width});
    for (int y = y0; y < y1; ++y) {
        // Skips the overlay's columns that were clipped away: with left = -5 and x0 = 0, reading
        // starts at its column 5.
        const std::uint8_t* src = overlay.row(y - top) + static_cast<std::size_t>(x0 - left) * 4;
        std::uint8_t* dst = image.row(y) + static_cast<std::size_t>(x0) * 4;
        for (int x = x0; x < x1; ++x, src += 4, dst += 4) {
            const std::uint32_t keep = 255u - src[3];
            if (keep == 255u) continue;
            for (int k = 0; k < 3; ++k) {
                // Adding 127 before dividing by 255 rounds to the nearest value. A source byte of
                // 64 at alpha 128 over 200 gives 64 + (200 * 127 + 127) / 255 = 164. The minimum
                // stops a channel larger than its alpha from wrapping round.
                dst[k] = static_cast<std::uint8_t>(std::min<std::uint32_t>(src[k] + (dst[k] * keep + 127) / 255, 255));
            }
            dst[3] = 255;
        }
    }
}

// Premultiplied source-over, as the cursor image comes.
void CpuOverlayPainter::paintCursor(const CpuSurface& image, const CpuCursorSprite& cursor, CpuArea area) {
    // Past this check the position is set and argb holds at least width * height words, so the
    // indexing below stays in bounds.
    if (!cursor.isVisible()) return;
    const int left = static_cast<int>(std::floor(cursor.position->x)) - cursor.hotspotX;
    const int top = static_cast<int>(std::floor(cursor.position->y)) - cursor.hotspotY;
    const auto& argb = *cursor.argb;
    for (int sy = 0; sy < cursor.height; ++sy) {
        const int y = top + sy;
        // The sprite may hang over any edge of the image, so each row and column is tested before
        // it is written.
        if (y < area.rows.begin || y >= area.rows.end || y < 0 || y >= image.height) continue;
        std::uint8_t* row = image.row(y);
        for (int sx = 0; sx < cursor.width; ++sx) {
            const int x = left + sx;
            if (x < area.columns.begin || x >= area.columns.end || x < 0 || x >= image.width) continue;
            const std::uint32_t px = argb[static_cast<std::size_t>(sy) * static_cast<std::size_t>(cursor.width) +
                                          static_cast<std::size_t>(sx)];
            const std::uint32_t a = px >> 24;
            if (a == 0) continue;
            std::uint8_t* p = row + static_cast<std::size_t>(x) * 4;
            const std::uint32_t keep = 255 - a;
            for (int k = 0; k < 3; ++k) {
                // Shifting the word, rather than reading its bytes, gives blue first whatever the
                // machine's byte order, which matches the image's channel order.
                const std::uint32_t s = (px >> (8 * k)) & 0xFF;  // blue, green, red
                p[k] = static_cast<std::uint8_t>(std::min<std::uint32_t>(s + (p[k] * keep + 127) / 255, 255));
            }
            p[3] = 255;
        }
    }
}

}  // namespace vistrel

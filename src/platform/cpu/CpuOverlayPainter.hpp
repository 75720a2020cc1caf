#pragma once

#include "geometry/Rect.hpp"
#include "geometry/Size.hpp"
#include "platform/PixelBuffer.hpp"
#include "platform/RGBAColor.hpp"
#include "platform/StageOverlays.hpp"
#include "platform/cpu/CpuArea.hpp"
#include "platform/cpu/CpuCursorSprite.hpp"
#include "platform/cpu/CpuSurface.hpp"
#include "platform/cpu/CpuRowRange.hpp"

namespace vistrel {

// Paints the canvas's overlays (border, rail, halo, caption banner) and the
// drawn cursor over an already drawn frame, back to front, with edges
// antialiased by their pixel coverage. Overlay geometry comes in the view's
// bottom-left points (origin bottom-left, y up) and lands on pixels at the
// drawable's backing scale.
//
// Each element also reports the rows it can touch, so that a moved halo or
// rail costs a redraw of those rows only.
class CpuOverlayPainter {
public:
    CpuOverlayPainter(Size viewSize, double backingScale) : viewSize_(viewSize), scale_(backingScale) {}

    // The caption banner drawn whole, text included (premultiplied BGRA at
    // the banner frame's pixel size), placed instead of the painter's own
    // text-less banner. Borrowed for the painter's life; null for none.
    void setCaptionImage(const PixelBuffer* image) { captionImage_ = image; }

    // Paints everything that falls in `area` (only its pixels are written).
    void paint(const CpuSurface& image, const StageOverlays& overlays, const CpuCursorSprite& cursor,
               CpuArea area) const;
    void paint(PixelBuffer& image, const StageOverlays& overlays, const CpuCursorSprite& cursor, CpuArea area) const {
        paint(CpuSurface::of(image), overlays, cursor, area);
    }

    // The rows each element touches when shown; empty when hidden.
    CpuRowRange borderRows(const StageOverlays::Border& border, int height) const;
    CpuRowRange railRows(const StageOverlays::Rail& rail, int height) const;
    CpuRowRange haloRows(const StageOverlays::Halo& halo, int height) const;
    CpuRowRange captionRows(const StageOverlays::Caption& caption, int height) const;
    static CpuRowRange cursorRows(const CpuCursorSprite& cursor, int height);

private:
    // A rectangle in pixels, y down.
    struct PixelRect {
        double x0 = 0.0;
        double y0 = 0.0;
        double x1 = 0.0;
        double y1 = 0.0;
    };
    PixelRect toPixels(const Rect& bottomLeft) const;
    static CpuRowRange rowsOf(const PixelRect& r, double margin, int height);

    void paintBorder(const CpuSurface& image, const StageOverlays::Border& border, CpuArea area) const;
    void paintRail(const CpuSurface& image, const StageOverlays::Rail& rail, CpuArea area) const;
    void paintHalo(const CpuSurface& image, const StageOverlays::Halo& halo, CpuArea area) const;
    void paintCaption(const CpuSurface& image, const StageOverlays::Caption& caption, CpuArea area) const;
    static void paintCursor(const CpuSurface& image, const CpuCursorSprite& cursor, CpuArea area);
    static void paintImage(const CpuSurface& image, const PixelBuffer& overlay, int left, int top, CpuArea area);

    Size viewSize_;
    double scale_ = 1.0;
    const PixelBuffer* captionImage_ = nullptr;
};

}  // namespace vistrel

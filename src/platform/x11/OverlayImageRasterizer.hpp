#pragma once

#include "platform/PixelBuffer.hpp"
#include "platform/StageOverlays.hpp"

namespace vistrel::x11 {

// The overlay parts that are not plain rectangles, drawn on the CPU once per
// change (with cairo, and pango for the caption's text) and then shown as
// textures. Images are premultiplied BGRA, rows top to bottom, at the
// canvas's backing scale.
namespace OverlayImageRasterizer {

// The halo image covers the circle's bounds grown by this much on every side
// (points), so the outer half of the stroke and its edge smoothing fit.
double haloMargin(const StageOverlays::Halo& halo);

// The filled, stroked circle inscribed in circleBounds, drawn in an image of
// (circleBounds grown by haloMargin) x scale pixels.
PixelBuffer halo(const StageOverlays::Halo& halo, double scale);

// The caption banner at its frame's size x scale: rounded background, the
// border inside its edge, and the text centred and wrapped in textFrame.
PixelBuffer caption(const StageOverlays::Caption& caption, double scale);

}  // namespace OverlayImageRasterizer

}  // namespace vistrel::x11

#pragma once

#include <string_view>

#include "geometry/Point.hpp"
#include "geometry/Rect.hpp"
#include "geometry/Size.hpp"

namespace vistrel {

// Where the canvas overlays and the corner pill go. View geometry is the
// canvas view's bottom-left space (origin bottom-left, y up, points).
namespace StageOverlayGeometry {

struct CaptionBanner {
    Rect bannerFrame;
    Rect textFrame;  // inside the banner, relative to its origin

    friend bool operator==(const CaptionBanner&, const CaptionBanner&) = default;
};

// The chrome border: the view's bounds inset by half the line width.
Rect borderPath(Size view);
// The reading rail: a 48-point band across the view around the pointer's y.
Rect railFrame(Point pointer, double viewWidth);
// The halo: a 52-point circle centred on the pointer (its bounding square).
Rect haloBounds(Point pointer);
// The caption banner, centred 28 points above the bottom edge; taller for
// texts of more than 75 characters (counted as Unicode code points).
CaptionBanner captionBanner(double viewWidth, std::string_view utf8Text);
// The corner pill, 312 x 34, 14 points in from the screen's top-right corner.
Rect cornerPillFrame(const Rect& screenBottomLeftFrame);

}  // namespace StageOverlayGeometry
}  // namespace vistrel

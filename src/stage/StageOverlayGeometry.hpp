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
// The pill, 312 x 34, centred 14 points below the screen's top edge. The
// ends of that edge are where a fitted window's title bar has its buttons
// (close, maximise), which a pill in a corner would cover.
Rect cornerPillFrame(const Rect& screenBottomLeftFrame);

}  // namespace StageOverlayGeometry
}  // namespace vistrel

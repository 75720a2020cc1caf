#pragma once

#include <string>

#include "geometry/Point.hpp"
#include "geometry/Rect.hpp"
#include "platform/RGBAColor.hpp"

namespace vistrel {

// A line of text in a rounded pill, placed by the core from the measured text
// size. View coordinates (origin bottom-left, y up).
struct LabelPill {
    std::string text;
    Point anchor;       // the point the pill is centred on, before edge clamping
    Rect pill;          // the rounded rectangle
    Point textOrigin;   // bottom-left of the text's measured box
    double cornerRadius = 8.0;
    RGBAColor fill = RGBAColor::calibrated(0.04, 0.07, 0.12, 0.92);
    RGBAColor stroke = RGBAColor::calibrated(0.2, 0.92, 0.76, 0.85);
    double strokeWidth = 1.5;
    RGBAColor textColor = RGBAColor::white();
    // The monospaced system font, bold.
    double fontSize = 13.0;

    friend bool operator==(const LabelPill&, const LabelPill&) = default;
};

}  // namespace vistrel

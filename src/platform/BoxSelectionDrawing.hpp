#pragma once

#include <optional>

#include "geometry/Rect.hpp"
#include "geometry/Size.hpp"
#include "platform/LabelPill.hpp"
#include "platform/RGBAColor.hpp"

namespace vistrel {

// One frame of the box selection overlay, as data. View coordinates (origin
// bottom-left of the covered screen, y up). A backend draws, in order:
//   1. the dim colour over the dirty area (source-over);
//   2. when `selection` is set: the selection filled with clear using the copy
//      operation (a fully clear hole), then its outline in `selectionStroke`;
//   3. the label pill.
struct BoxSelectionDrawing {
    Size bounds;
    RGBAColor dim = RGBAColor::calibrated(0.02, 0.04, 0.08, 0.32);
    std::optional<Rect> selection;
    RGBAColor selectionStroke = RGBAColor::calibrated(0.2, 0.94, 0.78, 0.98);
    double selectionStrokeWidth = 2.5;
    LabelPill label;

    friend bool operator==(const BoxSelectionDrawing&, const BoxSelectionDrawing&) = default;
};

}  // namespace vistrel

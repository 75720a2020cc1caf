/*
 * Computes the overlap of two rectangles from the larger minimum and smaller maximum edges.
 */
#include "geometry/Rect.hpp"

#include <algorithm>

namespace vistrel {

std::optional<Rect> Rect::intersection(const Rect& o) const {
    const double x0 = std::max(minX(), o.minX());
    const double y0 = std::max(minY(), o.minY());
    const double x1 = std::min(maxX(), o.maxX());
    const double y1 = std::min(maxY(), o.maxY());
    // Spans 0–10 and 10–20 give x0 = x1 = 10.
    if (x1 <= x0 || y1 <= y0) {
        return std::nullopt;
    }
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

}  // namespace vistrel

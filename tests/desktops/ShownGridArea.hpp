#pragma once

#include <iosfwd>

#include "GridView.hpp"
#include "geometry/Rect.hpp"

namespace vistrel::testing {

// The part of a grid window a screenshot shows, in the window's own pixels,
// to about a pixel: found from where neighbouring cells meet on the screen.
// Each meeting gives a screen position and the grid position it shows (a
// multiple of the cell); a straight line through all of them per axis gives
// the scale and the grid position at the screen's edges.
struct ShownGridArea {
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    bool known = false;

    static ShownGridArea of(const RootShot& shot);

    // Whether the window's rectangle is in view, give or take the slack.
    bool shows(const Rect& rect, double slack = 2.0) const;
    // Whether both show the same part, give or take the slack.
    bool sameAs(const ShownGridArea& other, double slack = 2.0) const;
};

std::ostream& operator<<(std::ostream& out, const ShownGridArea& area);

}  // namespace vistrel::testing

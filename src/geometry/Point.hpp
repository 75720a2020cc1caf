#pragma once

namespace vistrel {

// A point in points. Which space (global top-left or bottom-left) is told by
// the name of the variable or member holding it.
struct Point {
    double x = 0.0;
    double y = 0.0;

    friend bool operator==(const Point&, const Point&) = default;
    Point operator+(const Point& o) const { return {x + o.x, y + o.y}; }
    Point operator-(const Point& o) const { return {x - o.x, y - o.y}; }
};

}  // namespace vistrel

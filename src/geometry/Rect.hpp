#pragma once

#include <optional>

#include "geometry/Point.hpp"
#include "geometry/Size.hpp"

namespace vistrel {

// An axis-aligned rectangle: origin plus a non-negative size. The same record
// serves both coordinate spaces; y grows downwards in global (top-left)
// coordinates and upwards in bottom-left ones, which only matters to the
// conversions in DesktopCoords.
struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
    Rect(Point o, Size s) : origin(o), size(s) {}

    friend bool operator==(const Rect&, const Rect&) = default;

    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    double midX() const { return origin.x + size.width * 0.5; }
    double midY() const { return origin.y + size.height * 0.5; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    Point center() const { return {midX(), midY()}; }
    bool isZero() const { return *this == Rect{}; }

    // Half-open containment: the right and bottom edges are outside, so a point
    // on a seam between two screens belongs to exactly one of them.
    bool contains(Point p) const {
        return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }

    // The overlap of two rectangles, or nothing when they share no area.
    // Rectangles that only touch along an edge do not intersect.
    std::optional<Rect> intersection(const Rect& o) const;
};

}  // namespace vistrel

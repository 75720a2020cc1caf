#pragma once

#include <algorithm>

namespace vistrel::x11 {

// A rectangle of whole pixels (root, canvas or frame pixels, as the user
// says). Capture bookkeeping works in integers so that a damaged box is read
// back exactly, without the rounding of the core's point rectangles.
struct PixelBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool isEmpty() const { return width <= 0 || height <= 0; }
    int right() const { return x + width; }
    int bottom() const { return y + height; }
    bool contains(int px, int py) const { return px >= x && py >= y && px < right() && py < bottom(); }
    bool contains(const PixelBox& o) const {
        return !o.isEmpty() && o.x >= x && o.y >= y && o.right() <= right() && o.bottom() <= bottom();
    }

    // The smallest box holding both; an empty box adds nothing.
    PixelBox united(const PixelBox& o) const {
        if (o.isEmpty()) return *this;
        if (isEmpty()) return o;
        const int l = std::min(x, o.x), t = std::min(y, o.y);
        return {l, t, std::max(right(), o.right()) - l, std::max(bottom(), o.bottom()) - t};
    }
    // The common part; empty (all zero) when the boxes do not meet.
    PixelBox intersected(const PixelBox& o) const {
        const int l = std::max(x, o.x), t = std::max(y, o.y);
        const int r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
        if (r <= l || b <= t) return {};
        return {l, t, r - l, b - t};
    }
    PixelBox translated(int dx, int dy) const { return {x + dx, y + dy, width, height}; }

    friend bool operator==(const PixelBox&, const PixelBox&) = default;
};

}  // namespace vistrel::x11

#include "geometry/WindowFit.hpp"

#include <algorithm>

namespace vistrel {

Rect WindowFit::place(Size wanted, const Rect& available) {
    const double titleRoom = frameAllowance / 2.0;
    const double width = std::max(0.0, std::min(wanted.width, available.size.width));
    const double height = std::max(0.0, std::min(wanted.height, available.size.height - frameAllowance));
    const double x = available.minX() + (available.size.width - width) / 2.0;
    // Centred where there is room; otherwise just below the title bar's room.
    const double y = std::max(available.minY() + titleRoom, available.minY() + (available.size.height - height) / 2.0);
    return Rect(x, y, width, height);
}

}  // namespace vistrel

#pragma once

#include "geometry/Rect.hpp"

namespace vistrel {

// Where a window of a wanted size goes on a screen so that all of it, title
// bar included, can be seen and reached: no larger than the screen's
// available area, centred in it, and never with its top above the area.
// All values are in the same pixels (Qt's device-independent ones).
struct WindowFit {
    // The height the window manager's title bar and frame may take above and
    // below the content; at large text they grow, and this leaves room.
    static constexpr double frameAllowance = 48.0;

    // The content rectangle for `wanted` on `available`. Its height is cut
    // to what fits below the title bar; its width to the area's width.
    static Rect place(Size wanted, const Rect& available);
};

}  // namespace vistrel

#pragma once

#include "geometry/Rect.hpp"

namespace vistrel {

// What the keyboard did that the view may follow.
enum class TrackedKind {
    focus,     // a widget took the keyboard focus (Tab, a click, a shortcut)
    caret,     // the text caret moved (typing, arrows)
    menuItem,  // a menu item was selected
};

// A place the view may follow, in global top-left coordinates.
struct TrackedTarget {
    TrackedKind kind = TrackedKind::focus;
    Rect globalRect;

    friend bool operator==(const TrackedTarget&, const TrackedTarget&) = default;
};

}  // namespace vistrel

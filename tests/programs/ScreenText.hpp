#pragma once

#include <string>

#include <xcb/xcb.h>

#include "geometry/Rect.hpp"

namespace vistrel::testing {

// The text a person reads in a rectangle of the screen: the root's pixels
// there, enlarged so that a small readout is several times the size text
// recognition reads best, and recognised with the application's own
// recogniser. One recogniser for the whole test process.
std::string readScreenText(xcb_connection_t* c, xcb_window_t root, const Rect& rootRect, int enlargement = 4);

}  // namespace vistrel::testing

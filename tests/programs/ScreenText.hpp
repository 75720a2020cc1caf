#pragma once

#include <optional>
#include <string>

#include <xcb/xcb.h>

#include "geometry/Rect.hpp"

namespace vistrel::testing {

// The text a person reads in a rectangle of the screen: the root's pixels
// there, enlarged so that a small readout is several times the size text
// recognition reads best, and recognised with the application's own
// recogniser. One recogniser for the whole test process.
std::string readScreenText(xcb_connection_t* c, xcb_window_t root, const Rect& rootRect, int enlargement = 4);

// The first decimal number of the text that ends just before the unit
// ("-4.2 dB" with unit "dB" gives -4.2); the first number at all when the
// unit is empty. Recognisers read a minus sign as a dash or an en dash.
std::optional<double> numberBefore(const std::string& text, const std::string& unit = {});

}  // namespace vistrel::testing

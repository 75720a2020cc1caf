#pragma once

#include <cstdint>
#include <optional>

#include "geometry/Point.hpp"
#include "geometry/Rect.hpp"
#include "platform/ScreenInfo.hpp"

namespace vistrel {

class DesktopScreens;

// Conversions between the two coordinate conventions, and the screen under a
// point. Global (top-left): origin at the top-left of the primary screen, y
// down, the X root window's own pixels; window and event geometry use it.
// Bottom-left: origin at the bottom-left of the primary screen, y up; screen
// frames, panels and the pointer come in it. Every conversion uses the
// primary screen's height, so all callers agree.
//
// Every answer comes from the screens handed in; noScreens() stands for a
// desktop without any.
namespace DesktopCoords {

// A desktop with no screens and the pointer at the origin.
const DesktopScreens& noScreens();
// The screens, or noScreens() when there are none to ask.
const DesktopScreens& orNoScreens(const DesktopScreens* screens);

// Height of the primary screen; the main screen's when the list is empty;
// 900 on a desktop with no screen at all.
double primaryScreenHeight(const DesktopScreens& desktop);

Point mouseGlobalPoint(const DesktopScreens& desktop);

// The flip is its own inverse, so both directions are one formula.
Rect globalRectFromBottomLeft(const Rect& bottomLeft, double primaryHeight);
Rect bottomLeftRectFromGlobal(const Rect& topLeft, double primaryHeight);

// The first screen, in platform order, whose frame holds the point (right and
// bottom edges excluded); else the main screen; else the first screen; else none.
std::optional<ScreenInfo> screenContaining(Point globalPoint, const DesktopScreens& desktop);
// The screen containing the rectangle's centre.
std::optional<ScreenInfo> screenContaining(const Rect& globalRect, const DesktopScreens& desktop);

// The screen's display number, or the main display's identifier when it has none.
std::uint32_t displayID(const ScreenInfo& screen, const DesktopScreens& desktop);

}  // namespace DesktopCoords
}  // namespace vistrel

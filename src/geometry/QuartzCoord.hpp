#pragma once

#include <cstdint>
#include <optional>

#include "geometry/Point.hpp"
#include "geometry/Rect.hpp"
#include "platform/ScreenInfo.hpp"

namespace vistrel {

class DesktopScreens;

// Conversions between the two coordinate conventions, and the screen under a
// point. Quartz: origin top-left of the primary screen, y down; window and
// event geometry use it. Cocoa: origin bottom-left of the primary screen, y up;
// screens and the pointer come in it. Every conversion uses the primary
// screen's height, so all callers agree.
//
// The functions read the installed platform's screens; the overloads taking a
// DesktopScreens exist for callers (and tests) that hold one directly.
namespace QuartzCoord {

// Height of the primary screen; the main screen's when the list is empty;
// 900 on a desktop with no screen at all.
double primaryScreenHeight();
double primaryScreenHeight(const DesktopScreens& desktop);

Point mouseQuartzPoint();
Point mouseQuartzPoint(const DesktopScreens& desktop);

// The flip is its own inverse, so both directions are one formula.
Rect quartzRectFromCocoa(const Rect& cocoa);
Rect quartzRectFromCocoa(const Rect& cocoa, double primaryHeight);
Rect cocoaRectFromQuartz(const Rect& quartz);
Rect cocoaRectFromQuartz(const Rect& quartz, double primaryHeight);

// The first screen, in platform order, whose frame holds the point (right and
// bottom edges excluded); else the main screen; else the first screen; else none.
std::optional<ScreenInfo> screenContaining(Point quartzPoint);
std::optional<ScreenInfo> screenContaining(Point quartzPoint, const DesktopScreens& desktop);
// The screen containing the rectangle's centre.
std::optional<ScreenInfo> screenContaining(const Rect& quartzRect);
std::optional<ScreenInfo> screenContaining(const Rect& quartzRect, const DesktopScreens& desktop);

// The screen's display number, or the main display's identifier when it has none.
std::uint32_t displayID(const ScreenInfo& screen);
std::uint32_t displayID(const ScreenInfo& screen, const DesktopScreens& desktop);

}  // namespace QuartzCoord
}  // namespace vistrel

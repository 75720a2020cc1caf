#pragma once

#include <optional>

#include "geometry/Point.hpp"
#include "geometry/Rect.hpp"
#include "platform/CaptureStreamConfiguration.hpp"
#include "platform/PixelBuffer.hpp"
#include "platform/ShareableContent.hpp"

namespace vistrel::OcrCapturePlan {

// The region read under the pointer: 380 x 140 points centred on it.
inline constexpr double kCursorRegionWidth = 380.0;
inline constexpr double kCursorRegionHeight = 140.0;
// Still images are taken at two pixels per point whatever the screen's own
// scale: small text needs the extra pixels to be recognised.
inline constexpr double kPixelsPerPoint = 2.0;
// A window's image stays within these pixel bounds; the cursor region has none.
inline constexpr int kWindowMinPixels = 128;
inline constexpr int kWindowMaxPixelWidth = 2800;
inline constexpr int kWindowMaxPixelHeight = 2200;
// The part of a stage frame read for the pointer: at most this, centred.
inline constexpr int kStageCropWidth = 640;
inline constexpr int kStageCropHeight = 240;

// The region read for a control's value while it is dragged: the printed
// value sits beside the knob, and a small image keeps recognition quick
// enough to read it four times a second.
inline constexpr double kValueRegionWidth = 240.0;
inline constexpr double kValueRegionHeight = 120.0;

// The cursor region around a top-left point, not yet clipped to any display.
Rect cursorRegion(Point pointerGlobal);

// The still-image set-up for the region under the pointer on a display: the
// region clipped to the display, in display-local points, at two pixels per
// point (truncated), the pointer hidden.
CaptureStreamConfiguration cursorConfiguration(Point pointerGlobal, const ShareableContent::Display& display);
// The still-image set-up for a dragged control's value: the value region
// centred on the point, clipped to the display, at two pixels per point.
// None when the point lies off the display: a whole display would take far
// too long to read while dragging.
std::optional<CaptureStreamConfiguration> valueConfiguration(Point pointGlobal,
                                                             const ShareableContent::Display& display);
// The same for a window's top-left frame, its pixel size kept within
// 128...2800 by 128...2200.
CaptureStreamConfiguration windowConfiguration(const Rect& windowGlobal, const ShareableContent::Display& display);

// The centre of a stage frame that is read for the pointer: the frame's own
// size where it is smaller than 640 x 240, origins truncated to whole pixels.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};
PixelRect stageCursorCrop(int frameWidth, int frameHeight);
// A copy of that part of the frame.
PixelBuffer cropStageFrameForCursor(const PixelBuffer& frame);

}  // namespace vistrel::OcrCapturePlan

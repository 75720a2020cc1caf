#pragma once

#include <cstdint>

#include "geometry/Point.hpp"
#include "geometry/Rect.hpp"
#include "model/ZoomPanMode.hpp"

namespace vistrel {

// Everything the capture, the renderer, zoom and pan and the input decisions
// must agree on. It lives inside the stage controller and is read and written
// only under its snapshot lock; readers copy it whole. All rectangles are top-left.
//
// Kept true by every writer: the visible source lies inside the capture, the
// destination inside the screen, and effectiveScale is the letter-box scale of
// the visible source on the screen.
struct StageTransformSnapshot {
    bool active = false;
    std::int32_t targetPID = 0;       // receiver of forwarded events; 0 = none
    std::int32_t activeClickPID = 0;  // receiver of the last mouse-down
    std::uint32_t windowID = 0;       // 0 when no single window is targeted
    bool wholeDisplayCapture = false;
    bool isRegionLock = false;  // the visible source came from a drawn region
    Rect captureRect;
    Rect visibleSourceRect;
    Rect destinationRect;
    Rect screenGlobalRect;
    double effectiveScale = 1.0;  // screen points per source point
    bool isDraggingMouse = false;
    bool isSpacePanning = false;
    bool spaceHeld = false;
    bool spaceUsedForPan = false;
    Point lastPanScreenPt;
    bool escapeExitsStage = true;
    ZoomPanMode panMode = ZoomPanMode::locked;
    Rect pillGlobalRect;  // zero while the corner pill is hidden

    friend bool operator==(const StageTransformSnapshot&, const StageTransformSnapshot&) = default;
};

}  // namespace vistrel

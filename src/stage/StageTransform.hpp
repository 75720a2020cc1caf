#pragma once

#include <optional>

#include "geometry/Point.hpp"
#include "geometry/Rect.hpp"
#include "model/StageScalingMode.hpp"
#include "model/VisionFilterMode.hpp"
#include "model/ZoomFitMode.hpp"
#include "platform/PixelBuffer.hpp"
#include "stage/StageTransformSnapshot.hpp"
#include "stage/StageUniforms.hpp"

namespace vistrel {

// What a new stage session is placed from. top-left coordinates.
struct StagePlacementRequest {
    Rect screenGlobal;
    Point mouseGlobal;
    std::optional<Rect> targetBounds;  // the target window's frame, when there is one
    bool wholeDisplay = false;
    std::optional<Rect> region;  // a drawn region to lock onto
    ZoomFitMode fit = ZoomFitMode::fitScreen;
    double extraZoom = 1.0;
};

struct StagePlacement {
    Rect captureRect;
    Rect visibleSourceRect;
    bool isRegionLock = false;

    friend bool operator==(const StagePlacement&, const StagePlacement&) = default;
};

struct DstAndScale {
    Rect dst;
    double scale = 1.0;

    friend bool operator==(const DstAndScale&, const DstAndScale&) = default;
};

// A window stage's view once its window stands somewhere else.
struct FollowedView {
    Rect captureRect;
    Rect visibleSourceRect;
    DstAndScale fit;

    friend bool operator==(const FollowedView&, const FollowedView&) = default;
};

// Button, drag and scroll events must land inside the captured area, so their
// source point is kept a point away from its edges; pointer moves are not.
enum class SourcePointClamp { none, insideCapture };

// The stage's geometry, as pure functions of their inputs. The controller
// calls them with a copy of its snapshot taken under the snapshot lock.
namespace StageTransform {

// The capture and first visible rectangles of a new session.
StagePlacement initialPlacement(const StagePlacementRequest& request);

// Letter-box fit of the visible source on the screen: the largest scale at
// which it fits, centred. Narrower than a point counts as a point wide;
// lower than a point leaves the vertical limit at the screen height.
DstAndScale computeDstAndScale(const Rect& visibleSrc, const Rect& screenGlobal);

// The view of the snapshot's window stage once the window has the new
// bounds (top-left). Moved at the same size on the screen, the view moves
// with it and keeps its zoom, pan and region; otherwise it is placed afresh
// at the zoom, as a latch on the window now would place it (a region lock
// keeps its region, moved with the window). Absent when the window no longer
// meets the stage's screen: there is nothing of it left to show.
std::optional<FollowedView> followWindow(const StageTransformSnapshot& snapshot, const Rect& windowBounds,
                                         ZoomFitMode fit, double extraZoom, Point mouseGlobal);

// The program's parameter block for the snapshot, filter and scaling. texSize
// is the capture size in points; the renderer replaces it with the frame's
// pixels.
StageUniforms buildUniforms(const StageTransformSnapshot& snapshot, VisionFilterMode filter,
                            StageScalingMode scaling = StageScalingMode::smooth);

// The pixels of a frameWidth x frameHeight frame that a draw with `uniforms`
// reads, with room round them: two texels for the filter's and the mask's
// taps, and an eighth of the shown part on each side, so that a small pan
// shows pixels already read. Within the frame; the whole frame when the
// uniforms show none of it or are not finite.
FrameBox framePixelsShown(const StageUniforms& uniforms, int frameWidth, int frameHeight);

// A rectangle drawn on the magnified screen, as the desktop rectangle it shows.
// Returned unchanged while the stage is inactive; clipped to the capture unless
// the clipped part would be thinner than 16 points.
Rect mapScreenRectToSource(const StageTransformSnapshot& snapshot, const Rect& screenRect);

// A screen point on the stage, as the desktop point it shows.
Point mapScreenPointToSource(const StageTransformSnapshot& snapshot, Point screenPoint,
                             SourcePointClamp clamp);

}  // namespace StageTransform
}  // namespace vistrel

#pragma once

#include <optional>

#include "geometry/Point.hpp"
#include "geometry/Rect.hpp"
#include "stage/StageTransformSnapshot.hpp"

namespace vistrel {

// Zoom, region lock and pan as pure rewrites of a snapshot's visible source,
// destination and scale. The capture rectangle never changes; the visible
// source always stays inside it. The controller applies these under its
// snapshot lock.
namespace StageViewport {

// The scale at which the whole capture just fits the screen.
double baseScale(const StageTransformSnapshot& snapshot);
// The highest scale a zoom may reach: max(12, 12 x base).
double maxScale(const StageTransformSnapshot& snapshot);
// The next whole scale after `current`, upwards or downwards, within
// [base, max]: below the first whole scale above the base scale comes the
// base itself, which is where the fit leaves it. `current` itself when
// there is none that way.
double nextWholeScale(double current, bool upwards, double base, double max);

struct ZoomResult {
    double scale = 1.0;
    double extraZoom = 1.0;  // scale relative to the base scale
};

// Zooms about the anchor (top-left screen point; the screen's centre when
// absent). An absolute factor (times the base scale) wins over a multiplier
// (times the current scale). Nothing when neither is given or the stage is
// inactive. Clears the region flag.
std::optional<ZoomResult> zoomAtPoint(StageTransformSnapshot& snapshot, std::optional<double> multiplier,
                                      std::optional<double> absoluteFactor, std::optional<Point> anchorGlobal);

// Shows the source rectangle (clipped to the capture; the whole capture when
// that leaves less than 20 points either way). Sets the region flag. Returns
// the new scale; nothing while inactive.
std::optional<double> regionLock(StageTransformSnapshot& snapshot, const Rect& sourceRect);

// Whether the visible source already covers the capture to within the slack
// on both axes, leaving nothing to pan.
bool coversCapture(const StageTransformSnapshot& snapshot, double slack);

// Moves the visible source by the delta (source points), clamped to the
// capture. False when there is nothing to pan or it is stuck at the border.
bool panViewport(StageTransformSnapshot& snapshot, double deltaSourceX, double deltaSourceY);

// The pointer-driven pan modes (edge push, cursor follow) for a pointer at the
// top-left screen point. False when nothing is to be redrawn.
bool mousePan(StageTransformSnapshot& snapshot, Point screenPt);

}  // namespace StageViewport
}  // namespace vistrel

#pragma once

#include <optional>

#include "geometry/Point.hpp"
#include "geometry/Rect.hpp"
#include "model/TrackingMode.hpp"
#include "stage/StageTransformSnapshot.hpp"

namespace vistrel {

// Where the view goes to show a tracked target (the focused widget, the
// caret, a selected menu item): a pure function of the stage's snapshot.
// The view keeps its size; only its origin moves, and always stays inside
// the capture.
namespace TrackingPan {

// The share of the view's width and height kept clear around a pushed target.
inline constexpr double kPushMargin = 0.1;

// The visible source's new origin (source points, top-left) that shows the
// target (same coordinates). Nothing when the target's centre lies outside the
// capture (the stage never pans off its window), when the stage is inactive,
// or when the view already stands where the mode puts it.
//
// - push: the smallest move that brings the target inside the view less the
//   margin; a target larger than that room shows its top-left part.
// - centred: the target's centre at the view's centre.
// - proportional: the view stands at the same fraction of its travel across
//   the capture as the target's centre stands across the capture.
std::optional<Point> originShowing(const StageTransformSnapshot& snapshot, const Rect& target, TrackingMode mode);

}  // namespace TrackingPan
}  // namespace vistrel

/*
 * Rewrites the visible part of a snapshot in place for zooming, region locks and panning. Zooms
 * and region locks change its size, so they go through one helper that refits destination and
 * scale; panning moves just the origin, which leaves both valid. Pointer panning either derives
 * the origin from the pointer's position or passes an edge push on to the ordinary pan. Nothing
 * here takes a lock, so the caller must keep others off the snapshot during a call.
 */
#include "stage/StageViewport.hpp"

#include <algorithm>
#include <cmath>

#include "stage/StageTransform.hpp"
#include "stage/StageZoomLimits.hpp"

namespace vistrel::StageViewport {

namespace {

constexpr double kMinRegionSide = 20.0;
constexpr double kPanSlack = 0.5;
constexpr double kStuckEpsilon = 0.05;
constexpr double kEdgeZone = 0.08;
constexpr double kEdgePushSpeed = 24.0;

// Lower bound first, then the upper one, so a view larger than the capture
// pins to the far edge.
double clampOrigin(double origin, double size, double lo, double hi) {
    origin = std::max(origin, lo);
    return std::min(origin, hi - size);
}

// Visible source, destination and scale have to change together, or mapping screen points back to
// the source goes wrong. A change of the visible size belongs here.
void writeVisible(StageTransformSnapshot& s, const Rect& vis) {
    const auto fit = StageTransform::computeDstAndScale(vis, s.screenGlobalRect);
    s.visibleSourceRect = vis;
    s.destinationRect = fit.dst;
    s.effectiveScale = fit.scale;
}

// The push grows linearly from 0 at the zone's inner border to full speed at the screen's edge: f
// = 0.04 at speed 24 gives -12. A pointer beyond the edge pushes faster still.
double edgePushDelta(double f, double speed) {
    if (f < kEdgeZone) return -((kEdgeZone - f) / kEdgeZone) * speed;
    if (f > 1.0 - kEdgeZone) return ((f - (1.0 - kEdgeZone)) / kEdgeZone) * speed;
    return 0.0;
}

}  // namespace

// Uses the same lower limits as computeDstAndScale, so a view of the whole capture comes out at
// exactly this scale.
double baseScale(const StageTransformSnapshot& s) {
    const Rect& screen = s.screenGlobalRect;
    const Rect& capture = s.captureRect;
    const double sx = screen.width() / std::max(capture.width(), 1.0);
    const double sy = capture.height() >= 1.0 ? screen.height() / capture.height() : screen.height();
    return std::min(sx, sy);
}

double maxScale(const StageTransformSnapshot& s) {
    return std::max(StageZoomLimits::maximum, StageZoomLimits::maximum * baseScale(s));
}

double nextWholeScale(double current, bool upwards, double base, double max) {
    // A scale a rounding step off a whole one counts as that whole one.
    constexpr double kSlack = 1e-6;
    // From 2.4 the next is 3 upwards and 2 downwards; 2.9999999 counts as 3 and so goes up to 4.
    double next = upwards ? std::floor(current + kSlack) + 1.0 : std::ceil(current - kSlack) - 1.0;
    next = std::min(next, std::floor(max + kSlack));
    next = std::max(next, base);
    // The bounds can throw the result back past the start: going up from 12.5 with a maximum of 12
    // yields 12, which would zoom out, so the current scale is kept.
    if (upwards ? next < current : next > current) return current;
    return next;
}

std::optional<ZoomResult> zoomAtPoint(StageTransformSnapshot& s, std::optional<double> multiplier,
                                      std::optional<double> absoluteFactor, std::optional<Point> anchorGlobal) {
    if (!s.active || (!multiplier && !absoluteFactor)) return std::nullopt;
    const double base = baseScale(s);
    const double current = s.effectiveScale;
    const double target = absoluteFactor ? *absoluteFactor * base : *multiplier * current;
    // The base is the floor, so zooming out ends at the whole capture.
    const double scale = std::min(std::max(target, base), maxScale(s));

    const Rect& screen = s.screenGlobalRect;
    const Rect& capture = s.captureRect;
    const Rect& vis = s.visibleSourceRect;
    const Point anchor = anchorGlobal.value_or(screen.center());
    // The source point under the anchor stays under it; an anchor in the
    // letter-box area has no source point, so the view's centre is used.
    Point g = vis.center();
    if (s.destinationRect.contains(anchor) && current > 0.0) {
        g = {vis.minX() + (anchor.x - s.destinationRect.minX()) / current,
             vis.minY() + (anchor.y - s.destinationRect.minY()) / current};
    }
    // Each axis is capped on its own: one that already fits shows its full length while the other
    // is still cropped.
    const double w = std::min(screen.width() / scale, capture.width());
    const double h = std::min(screen.height() / scale, capture.height());
    const double fx = (anchor.x - screen.minX()) / std::max(screen.width(), 1.0);
    const double fy = (anchor.y - screen.minY()) / std::max(screen.height(), 1.0);
    // The anchor keeps the same fraction of the view as it has of the screen. On a 1600-wide
    // screen showing an equal capture, zooming to 2 at x 400 gives 400 - 0.25 * 800 = 200, and
    // source point 400 is still drawn at 400. Near a border the clamp wins and the point drifts.
    const double x = clampOrigin(g.x - fx * w, w, capture.minX(), capture.maxX());
    const double y = clampOrigin(g.y - fy * h, h, capture.minY(), capture.maxY());

    // vis refers to the field replaced here, so whatever depends on the old view has to be
    // computed before this call.
    writeVisible(s, Rect{x, y, w, h});
    s.isRegionLock = false;
    return ZoomResult{s.effectiveScale, s.effectiveScale / std::max(base, 0.01)};
}

std::optional<double> regionLock(StageTransformSnapshot& s, const Rect& sourceRect) {
    if (!s.active) return std::nullopt;
    const auto clipped = sourceRect.intersection(s.captureRect);
    const bool usable = clipped && clipped->width() >= kMinRegionSide && clipped->height() >= kMinRegionSide;
    writeVisible(s, usable ? *clipped : s.captureRect);
    // Set even when the region was unusable and the whole capture is shown.
    s.isRegionLock = true;
    return s.effectiveScale;
}

bool coversCapture(const StageTransformSnapshot& s, double slack) {
    return s.visibleSourceRect.width() >= s.captureRect.width() - slack &&
           s.visibleSourceRect.height() >= s.captureRect.height() - slack;
}

bool panViewport(StageTransformSnapshot& s, double dx, double dy) {
    if (coversCapture(s, kPanSlack)) return false;
    const Rect& vis = s.visibleSourceRect;
    const Rect& capture = s.captureRect;
    const double x = clampOrigin(vis.minX() + dx, vis.width(), capture.minX(), capture.maxX());
    const double y = clampOrigin(vis.minY() + dy, vis.height(), capture.minY(), capture.maxY());
    // Stuck means hardly moving on both axes; sliding along one border still counts. Smaller steps
    // are dropped, not saved up, as the origin is left unwritten.
    if (std::abs(x - vis.minX()) < kStuckEpsilon && std::abs(y - vis.minY()) < kStuckEpsilon) return false;
    s.visibleSourceRect.origin = {x, y};
    return true;
}

bool mousePan(StageTransformSnapshot& s, Point pt) {
    // A drag or a space pan in progress holds the view still against pointer-driven panning.
    if (s.isDraggingMouse || s.isSpacePanning || s.panMode == ZoomPanMode::locked) return false;
    if (coversCapture(s, kPanSlack)) return false;
    const Rect& screen = s.screenGlobalRect;
    const double fx = (pt.x - screen.minX()) / std::max(screen.width(), 1.0);
    const double fy = (pt.y - screen.minY()) / std::max(screen.height(), 1.0);
    if (s.panMode == ZoomPanMode::cursorFollow) {
        const Rect& capture = s.captureRect;
        const Size size = s.visibleSourceRect.size;
        // Stretches the middle 84% of the screen over the full pan range: 0.08 maps to 0, 0.5 to
        // 0.5 and 0.92 to 1, so the capture's borders are reached before the pointer hits the
        // screen's edge.
        auto follow = [](double f) { return std::clamp((f - kEdgeZone) / (1.0 - 2 * kEdgeZone), 0.0, 1.0); };
        s.visibleSourceRect.origin = {capture.minX() + follow(fx) * (capture.width() - size.width),
                                    capture.minY() + follow(fy) * (capture.height() - size.height)};
        return true;
    }
    // Dividing by the scale keeps the speed on screen steady: at scale 4 a full push is 6 source
    // points, or 24 screen points.
    const double speed = s.effectiveScale >= 1.0 ? kEdgePushSpeed / s.effectiveScale : kEdgePushSpeed;
    const double dx = edgePushDelta(fx, speed);
    const double dy = edgePushDelta(fy, speed);
    if (dx == 0.0 && dy == 0.0) return false;
    return panViewport(s, dx, dy);
}

}  // namespace vistrel::StageViewport

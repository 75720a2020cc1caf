#include "stage/TrackingPan.hpp"

#include <algorithm>
#include <cmath>

namespace vistrel::TrackingPan {

namespace {

// Moves less than this (source points) are not worth a redraw.
constexpr double kNoMove = 0.01;

// The smallest shift of [origin, origin + size) that puts [lo, hi) inside it
// less the margin; a range too wide for the room aligns its start.
double pushedOrigin(double origin, double size, double lo, double hi, double margin) {
    const double room = size - 2.0 * margin;
    if (hi - lo > room) return lo - margin;
    if (lo < origin + margin) return lo - margin;
    if (hi > origin + size - margin) return hi - (size - margin);
    return origin;
}

double proportionalOrigin(double captureMin, double captureSize, double viewSize, double centre) {
    const double travel = std::max(captureSize - viewSize, 0.0);
    const double fraction = captureSize > 0.0 ? std::clamp((centre - captureMin) / captureSize, 0.0, 1.0) : 0.0;
    return captureMin + fraction * travel;
}

// Lower bound first, so a view larger than the capture pins to its start.
double clampToCapture(double origin, double size, double lo, double hi) {
    return std::max(std::min(origin, hi - size), lo);
}

}  // namespace

std::optional<Point> originShowing(const StageTransformSnapshot& s, const Rect& target, TrackingMode mode) {
    if (!s.active || !s.captureRect.contains(target.center())) return std::nullopt;
    const Rect& vis = s.visibleSourceRect;
    const Rect& capture = s.captureRect;
    Point origin = vis.origin;
    switch (mode) {
        case TrackingMode::push: {
            const double marginX = vis.width() * kPushMargin;
            const double marginY = vis.height() * kPushMargin;
            origin = {pushedOrigin(vis.minX(), vis.width(), target.minX(), target.maxX(), marginX),
                      pushedOrigin(vis.minY(), vis.height(), target.minY(), target.maxY(), marginY)};
            break;
        }
        case TrackingMode::centred:
            origin = {target.midX() - vis.width() / 2.0, target.midY() - vis.height() / 2.0};
            break;
        case TrackingMode::proportional:
            origin = {proportionalOrigin(capture.minX(), capture.width(), vis.width(), target.midX()),
                      proportionalOrigin(capture.minY(), capture.height(), vis.height(), target.midY())};
            break;
    }
    origin = {clampToCapture(origin.x, vis.width(), capture.minX(), capture.maxX()),
              clampToCapture(origin.y, vis.height(), capture.minY(), capture.maxY())};
    if (std::abs(origin.x - vis.minX()) < kNoMove && std::abs(origin.y - vis.minY()) < kNoMove) return std::nullopt;
    return origin;
}

}  // namespace vistrel::TrackingPan

/*
 * Works out which part of the desktop a magnified view shows and where on the screen it lands, by
 * rectangle arithmetic that keeps no state between calls. A new session picks a base rectangle,
 * sizes the visible part and pins it inside the base; the letter-box fit then gives that part a
 * destination and a scale. Following a moved window either shifts the current view or runs those
 * same two steps again. The uniforms and the mappings from screen back to source read the
 * snapshot's rectangles and scale as given, so these must already agree with each other.
 */
#include "stage/StageTransform.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vistrel::StageTransform {

namespace {

constexpr double kMinRegionSide = 20.0;
constexpr double kMinMappedSide = 16.0;
constexpr double kMinPointScale = 0.01;

// The part of the target on the screen becomes the capture. A target that misses the screen falls
// back to the whole screen, just as having no target does.
Rect baseRect(const StagePlacementRequest& request) {
    if (request.targetBounds && !request.wholeDisplay) {
        if (auto clipped = request.targetBounds->intersection(request.screenGlobal)) return *clipped;
    }
    return request.screenGlobal;
}

// Expects a zoom of at least 1, so that neither side exceeds the base. The screen fit keeps the
// base's proportions: a 1000 x 800 base at zoom 2 shows 500 x 400.
Size visibleSize(const StagePlacementRequest& request, const Rect& base, double extraZoom) {
    if (request.wholeDisplay || request.fit == ZoomFitMode::fitScreen) {
        return {base.width() / extraZoom, base.height() / extraZoom};
    }
    // Horizontal width: the base's width fills the screen's width at zoom 1,
    // and the height is cropped to what then fits.
    const double k = extraZoom * request.screenGlobal.width() / std::max(base.width(), 1.0);
    // For an 800 x 1000 base on a 1600 x 900 screen at zoom 1, k is 2: the width stays 800 and the
    // height is cropped to 450.
    return {std::min(request.screenGlobal.width() / k, base.width()),
            std::min(request.screenGlobal.height() / k, base.height())};
}

// For the whole display the pointer is taken even when it lies outside the base, because pinning
// afterwards pulls the view back in.
Point visibleCentre(const StagePlacementRequest& request, const Rect& base) {
    if (request.wholeDisplay || base.contains(request.mouseGlobal)) return request.mouseGlobal;
    return base.center();
}

// Lower bound first, then the upper one: a size larger than the base pins the
// origin to the far edge rather than the near one.
double pinInto(double origin, double size, double lo, double hi) {
    origin = std::max(origin, lo);
    return std::min(origin, hi - size);
}

}  // namespace

StagePlacement initialPlacement(const StagePlacementRequest& request) {
    const Rect base = baseRect(request);
    if (request.region) {
        const auto vis = request.region->intersection(base);
        // A region has to keep a workable size after clipping. One that fails shows the whole base
        // instead, yet the placement is still flagged as a region lock. Fit mode and extra zoom
        // play no part on this path.
        const bool usable = vis && vis->width() >= kMinRegionSide && vis->height() >= kMinRegionSide;
        return {base, usable ? *vis : base, true};
    }
    // A zoom below 1 would make the view larger than the base, and pinning could then no longer
    // keep both of its edges inside.
    const double extraZoom = std::max(request.extraZoom, 1.0);
    const Size size = visibleSize(request, base, extraZoom);
    const Point centre = visibleCentre(request, base);
    // With a base from 0 to 1000, a view 500 wide and the pointer at 900, the wanted origin 650 is
    // pinned to 500.
    const double x = pinInto(centre.x - size.width / 2, size.width, base.minX(), base.maxX());
    const double y = pinInto(centre.y - size.height / 2, size.height, base.minY(), base.maxY());
    return {base, Rect{x, y, size.width, size.height}, false};
}

DstAndScale computeDstAndScale(const Rect& visibleSrc, const Rect& screenGlobal) {
    const double sx = screenGlobal.width() / std::max(visibleSrc.width(), 1.0);
    const double sy =
        visibleSrc.height() >= 1.0 ? screenGlobal.height() / visibleSrc.height() : screenGlobal.height();
    // The tighter axis decides. An 800 x 450 source on a 1600 x 1000 screen gets min(2, 2.22) = 2,
    // so it is drawn 1600 x 900 with 50 points free above and below.
    const double scale = std::min(sx, sy);
    // Capping at the screen size stops a rounding error in the product from pushing the
    // destination past the screen.
    const double w = std::min(visibleSrc.width() * scale, screenGlobal.width());
    const double h = std::min(visibleSrc.height() * scale, screenGlobal.height());
    const Rect dst{screenGlobal.minX() + (screenGlobal.width() - w) * 0.5,
                   screenGlobal.minY() + (screenGlobal.height() - h) * 0.5, w, h};
    return {dst, scale};
}

std::optional<FollowedView> followWindow(const StageTransformSnapshot& s, const Rect& windowBounds, ZoomFitMode fit,
                                         double extraZoom, Point mouseGlobal) {
    const auto shown = windowBounds.intersection(s.screenGlobalRect);
    if (!shown) return std::nullopt;
    // The shift is measured between the clipped rectangles, since the capture holds just the
    // on-screen part of the window.
    const double dx = shown->minX() - s.captureRect.minX();
    const double dy = shown->minY() - s.captureRect.minY();
    const Rect& visible = s.visibleSourceRect;
    const Rect visibleMoved{visible.minX() + dx, visible.minY() + dy, visible.width(), visible.height()};
    // The fit depends on the visible size and the screen alone, so an unchanged size lets the old
    // destination and scale stand. A window sliding partly off the screen changes its clipped size
    // and is placed afresh below.
    if (shown->width() == s.captureRect.width() && shown->height() == s.captureRect.height()) {
        return FollowedView{*shown, visibleMoved, {s.destinationRect, s.effectiveScale}};
    }
    StagePlacementRequest request;
    request.screenGlobal = s.screenGlobalRect;
    request.mouseGlobal = mouseGlobal;
    request.targetBounds = windowBounds;
    // The moved region is clipped to the new base again by the placement, and may fall back to all
    // of it if too little remains.
    if (s.isRegionLock) request.region = visibleMoved;
    request.fit = fit;
    request.extraZoom = extraZoom;
    const StagePlacement placement = initialPlacement(request);
    return FollowedView{placement.captureRect, placement.visibleSourceRect,
                        computeDstAndScale(placement.visibleSourceRect, s.screenGlobalRect)};
}

StageUniforms buildUniforms(const StageTransformSnapshot& snapshot, VisionFilterMode filter,
                            StageScalingMode scaling) {
    const Rect& capture = snapshot.captureRect;
    const Rect& visible = snapshot.visibleSourceRect;
    const Rect& screen = snapshot.screenGlobalRect;
    const Rect& dst = snapshot.destinationRect;
    // Sides of at least 1 keep an empty rectangle from causing a division by zero.
    const double cw = std::max(capture.width(), 1.0);
    const double ch = std::max(capture.height(), 1.0);
    const double sw = std::max(screen.width(), 1.0);
    const double sh = std::max(screen.height(), 1.0);
    auto f = [](double v) { return static_cast<float>(v); };

    StageUniforms u;
    // Source positions are relative to the capture, destination positions to the screen. A capture
    // at x 100, 800 wide, with the visible part at x 300, 400 wide, gives 0.25 and 0.5.
    u.uvRect = {f((visible.minX() - capture.minX()) / cw), f((visible.minY() - capture.minY()) / ch),
                f(visible.width() / cw), f(visible.height() / ch)};
    u.dstRect = {f((dst.minX() - screen.minX()) / sw), f((dst.minY() - screen.minY()) / sh),
                 f(dst.width() / sw), f(dst.height() / sh)};
    u.texSize = {f(capture.width()), f(capture.height())};
    u.scaleAndFilter = {f(snapshot.effectiveScale), shaderIndex(filter)};
    u.scaling = {shaderIndex(scaling), 0.0f, 0.0f, 0.0f};
    return u;
}

Rect mapScreenRectToSource(const StageTransformSnapshot& snapshot, const Rect& screenRect) {
    const double scale = snapshot.effectiveScale;
    if (!snapshot.active || scale <= 0.0) return screenRect;
    const Point& vis = snapshot.visibleSourceRect.origin;
    const Point& dst = snapshot.destinationRect.origin;
    // Undoes the drawing: take off the destination's origin, divide by the scale, add the visible
    // origin. At scale 2, with destination x 100 and visible x 300, screen x 500 maps to 500.
    const Point p1{vis.x + (screenRect.minX() - dst.x) / scale, vis.y + (screenRect.minY() - dst.y) / scale};
    const Point p2{vis.x + (screenRect.maxX() - dst.x) / scale, vis.y + (screenRect.maxY() - dst.y) / scale};
    const Rect mapped{std::min(p1.x, p2.x), std::min(p1.y, p2.y), std::abs(p2.x - p1.x),
                      std::abs(p2.y - p1.y)};
    const auto clipped = mapped.intersection(snapshot.captureRect);
    if (clipped && clipped->width() >= kMinMappedSide && clipped->height() >= kMinMappedSide) {
        return *clipped;
    }
    // This result is not clipped, so it can reach outside the capture or miss it altogether.
    return mapped;
}

Point mapScreenPointToSource(const StageTransformSnapshot& snapshot, Point screenPoint,
                             SourcePointClamp clamp) {
    // Unlike the rectangle mapping, this one does not look at the active flag; a tiny, zero or
    // negative scale is replaced so that the division stays defined.
    const double s = snapshot.effectiveScale > kMinPointScale ? snapshot.effectiveScale : kMinPointScale;
    const Point& vis = snapshot.visibleSourceRect.origin;
    const Point& dst = snapshot.destinationRect.origin;
    Point src{vis.x + (screenPoint.x - dst.x) / s, vis.y + (screenPoint.y - dst.y) / s};
    if (clamp == SourcePointClamp::insideCapture) {
        const Rect& cap = snapshot.captureRect;
        // The upper bound is applied last and wins when the capture is under two points wide.
        // std::clamp would be undefined there, as its bounds would be crossed.
        src.x = std::min(std::max(src.x, cap.minX() + 1.0), cap.maxX() - 1.0);
        src.y = std::min(std::max(src.y, cap.minY() + 1.0), cap.maxY() - 1.0);
    }
    return src;
}

namespace {

// [begin, end) of the texels a span of texture coordinates reads, widened by
// `room` texels plus an eighth of its length on each side, within [0, size).
// Empty when the span is not finite or misses the texture.
std::pair<int, int> texelsShown(float origin, float extent, int size, int room) {
    const double a = static_cast<double>(origin) * size;
    const double b = static_cast<double>(origin + extent) * size;
    if (!std::isfinite(a) || !std::isfinite(b)) return {0, 0};
    // Ordering the ends lets a negative extent work too.
    const double low = std::min(a, b);
    const double high = std::max(a, b);
    // For 1000 texels, origin 0.25 and extent 0.5, the span 250 to 750 gets a margin of 64.5 and
    // becomes [185, 815).
    const double margin = (high - low) / 8.0 + room;
    // Clamping comes before the conversion to int, because converting a double outside int's range
    // is undefined.
    const double begin = std::clamp(std::floor(low - margin), 0.0, static_cast<double>(size));
    const double end = std::clamp(std::ceil(high + margin), 0.0, static_cast<double>(size));
    return {static_cast<int>(begin), static_cast<int>(end)};
}

}  // namespace

FrameBox framePixelsShown(const StageUniforms& uniforms, int frameWidth, int frameHeight) {
    const FrameBox whole{0, 0, frameWidth, frameHeight};
    constexpr int kTapRoom = 2;
    const auto [left, right] = texelsShown(uniforms.uvRect[0], uniforms.uvRect[2], frameWidth, kTapRoom);
    const auto [top, bottom] = texelsShown(uniforms.uvRect[1], uniforms.uvRect[3], frameHeight, kTapRoom);
    // A span wholly off the frame has both ends clamped to the same border, so it arrives here as
    // empty, like a non-finite one.
    if (right <= left || bottom <= top) return whole;
    return {left, top, right - left, bottom - top};
}

}  // namespace vistrel::StageTransform

// Zoom and region lock of LiveStageController.
#include <algorithm>
#include <cmath>

#include "geometry/DesktopCoords.hpp"
#include "stage/LiveStageController.hpp"
#include "stage/StageCanvasView.hpp"
#include "stage/StageViewport.hpp"

namespace vistrel {

namespace {

// How far (as the logarithm of the multiplier) steps must add up before the
// pixel scaling moves to the next whole scale: one wheel notch or one zoom
// key each, several events of a touchpad's continuous scroll.
constexpr double kWholeStepReach = 0.15;

}  // namespace

std::optional<double> LiveStageController::wholeZoomStepLocked(double multiplier) {
    if (!(multiplier > 0.0)) return std::nullopt;
    pendingWholeZoom_ += std::log(multiplier);
    if (std::abs(pendingWholeZoom_) < kWholeStepReach) return std::nullopt;
    const bool upwards = pendingWholeZoom_ > 0.0;
    pendingWholeZoom_ = 0.0;
    const double base = StageViewport::baseScale(snapshot_);
    const double next =
        StageViewport::nextWholeScale(snapshot_.effectiveScale, upwards, base, StageViewport::maxScale(snapshot_));
    return next / std::max(base, 0.01);
}

// Any factor not above 1, NaN included, becomes 1, so 0.5 is treated as no extra zoom.
void LiveStageController::updateZoomAndFit(ZoomFitMode fitMode, double extraZoom) {
    currentFitMode_ = fitMode;
    const double z = extraZoom > 1.0 ? extraZoom : 1.0;
    currentExtraZoom_ = z;
    applyZoomAtPoint(std::nullopt, z, DesktopCoords::mouseGlobalPoint(*deps_.screens));
}

void LiveStageController::applyZoomAtPoint(std::optional<double> multiplier, std::optional<double> absoluteFactor,
                                           std::optional<Point> anchorGlobal) {
    std::optional<StageViewport::ZoomResult> result;
    StageUniforms uniforms;
    {
        std::lock_guard lock(snapshotLock_);
        // Pixel blocks stay square only at whole scales, so steps go from one
        // whole scale to the next; a factor asked for outright is taken as it is.
        if (multiplier && activeScaling_ == StageScalingMode::pixels) {
            absoluteFactor = wholeZoomStepLocked(*multiplier);
            if (!absoluteFactor) return;
            multiplier.reset();
        }
        result = StageViewport::zoomAtPoint(snapshot_, multiplier, absoluteFactor, anchorGlobal);
        if (!result) return;
        uniforms = buildUniformsLocked();
    }
    currentExtraZoom_ = result->extraZoom;
    publish(uniforms);
    reportScale(result->scale, false);
}

// Follows the same order as applyZoomAtPoint, but leaves currentExtraZoom_ alone.
void LiveStageController::applyRegionLock(const Rect& rect) {
    std::optional<double> scale;
    StageUniforms uniforms;
    {
        std::lock_guard lock(snapshotLock_);
        scale = StageViewport::regionLock(snapshot_, rect);
        if (!scale) return;
        uniforms = buildUniformsLocked();
    }
    publish(uniforms);
    reportScale(*scale, true);
}

// A canvas that holds a frame redraws it with these uniforms; one without a frame only stores
// them.
void LiveStageController::publish(const StageUniforms& uniforms) {
    if (canvasView_) canvasView_->updateUniforms(uniforms, RenderTrigger::renderIfFrameHeld);
}

void LiveStageController::reportScale(double scale, bool isRegionLock) {
    if (onScaleChanged_) onScaleChanged_(scale, isRegionLock);
}

}  // namespace vistrel

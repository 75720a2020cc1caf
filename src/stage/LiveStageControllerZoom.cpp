// Zoom and region lock of LiveStageController.
#include "geometry/DesktopCoords.hpp"
#include "stage/LiveStageController.hpp"
#include "stage/StageCanvasView.hpp"
#include "stage/StageViewport.hpp"

namespace vistrel {

// Any factor not above 1, NaN included, becomes 1, so 0.5 is treated as no extra zoom.
void LiveStageController::updateZoomAndFit(ZoomFitMode fitMode, double extraZoom) {
    currentFitMode_ = fitMode;
    const double z = extraZoom > 1.0 ? extraZoom : 1.0;
    currentExtraZoom_ = z;
    applyZoomAtPoint(std::nullopt, z, DesktopCoords::mouseGlobalPoint(*deps_.screens));
}

// updateZoomAndFit passes an absolute factor and the input path a multiplier, each leaving the
// other empty.
void LiveStageController::applyZoomAtPoint(std::optional<double> multiplier, std::optional<double> absoluteFactor,
                                           std::optional<Point> anchorGlobal) {
    std::optional<StageViewport::ZoomResult> result;
    StageUniforms uniforms;
    {
        std::lock_guard lock(snapshotLock_);
        result = StageViewport::zoomAtPoint(snapshot_, multiplier, absoluteFactor, anchorGlobal);
        // No result leaves the stored zoom, the picture and the reported scale untouched.
        if (!result) return;
        // Built under the same lock as the change, so the uniforms match the snapshot; publishing
        // and reporting wait until the lock is released, as the callback may run any code.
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

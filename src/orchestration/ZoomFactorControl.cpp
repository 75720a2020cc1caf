// Absolute and stepped magnification from outside the stage (hotkeys, the
// corner pill, scripts). Both start the stage when nothing is zoomed.
#include <algorithm>

#include "model/TextFormat.hpp"
#include "model/VistrelStore.hpp"
#include "orchestration/StageCommands.hpp"
#include "orchestration/StageCues.hpp"
#include "stage/StageControl.hpp"
#include "stage/StageZoomLimits.hpp"

namespace vistrel {

void StageCommands::setZoomFactor(double factor) {
    const double z = std::clamp(factor, StageZoomLimits::minimum, StageZoomLimits::maximum);
    store_->setExtraZoom(z);
    if (!store_->stageActive()) {
        // The stage starts at extraZoom, which already holds z.
        if (z > kNoExtraZoomLimit) toggleStage(store_->fitMode(), LatchEngine::opticalOnly);
        return;
    }
    stage_->applyZoomAtPoint(std::nullopt, z, pointerGlobal());
    // Assigned after the stage's own scale report, so this text wins.
    const std::string text = "Zoom " + TextFormat::fixed(z, 1) + "x";
    store_->setStatusLine(text);
    cueToast(text);
    spokenCue(TextFormat::fixed(z, 1) + " x");
}

void StageCommands::stepZoom(double deltaMultiplier) {
    if (!store_->stageActive()) {
        toggleStage(store_->fitMode(), LatchEngine::opticalOnly);
        return;
    }
    std::optional<Point> anchor;
    if (const auto screen = stage_->currentTargetScreen()) {
        anchor = globalRectOf(screen->frame).center();
    }
    stage_->applyZoomAtPoint(deltaMultiplier, std::nullopt, anchor);
}

}  // namespace vistrel

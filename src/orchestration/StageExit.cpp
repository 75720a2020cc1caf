// Leaving a zoom: closes the optical stage, or puts back the window the
// native engine resized.
#include "geometry/WindowTargeting.hpp"
#include "model/VistrelStore.hpp"
#include "orchestration/StageCommands.hpp"
#include "orchestration/StageCues.hpp"
#include "overlays/BoxZoomSelector.hpp"
#include "stage/StageControl.hpp"

namespace vistrel {

void StageCommands::exitStage() {
    services_.boxSelector->cancel(true);

    if (store_->stageActive()) {
        stage_->stopStage(StageStop::updateBeacon);
        store_->setStageActive(false);
        store_->setExtraZoom(1.0);
        store_->setActiveTargetLabel("");
        store_->setStatusLine(VistrelStore::kReadyText);
        cueToast("Restored");
        spokenCue("Restored");
        return;
    }

    // Unlike the toggle, this restores whatever the filter and zoom are.
    const auto target = targetUnderPointer();
    if (!target || !target->axWindow) return;
    const auto saved = savedNativeFrames_.find(target->windowID);
    if (saved == savedNativeFrames_.end()) return;
    writeNativeFrame(*target, saved->second);
    savedNativeFrames_.erase(saved);
    const std::string text = "Restored " + target->ownerName;
    store_->setStatusLine(text);
    cueToast(text);
    spokenCue("Restored");
}

}  // namespace vistrel

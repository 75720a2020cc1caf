// Leaving a zoom: closes the optical stage, or puts back the window the
// native engine resized.
#include "geometry/WindowInspector.hpp"
#include "model/VistrelStore.hpp"
#include "overlays/BoxZoomSelector.hpp"

namespace vistrel {

void VistrelStore::exitStage() {
    BoxZoomSelector::shared().cancel(true);

    if (stageActive_) {
        stage_->stopStage(StageControl::StopMode::announce);
        setStageActive(false);
        setExtraZoom(1.0);
        setActiveTargetLabel("");
        setStatusLine(kReadyText);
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
    setStatusLine(text);
    cueToast(text);
    spokenCue("Restored");
}

}  // namespace vistrel

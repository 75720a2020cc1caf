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
    // A box selection still open is dropped first, whichever way the rest of the exit goes.
    services_.boxSelector->cancel(true);

    if (store_->stageActive()) {
        stage_->stopStage(StageStop::updateBeacon);
        store_->setStageActive(false);
        // Back to no magnification, because the smart engine choice and the native restore in the
        // toggle both require a zoom of at most kNoExtraZoomLimit.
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
    writeNativeFrame(*target, saved->second.frame);
    // The frame is read through this iterator, so the erase has to follow the write. A later exit
    // over the same window then finds nothing to restore.
    savedNativeFrames_.erase(saved);
    const std::string text = "Restored " + target->ownerName;
    store_->setStatusLine(text);
    cueToast(text);
    spokenCue("Restored");
}

void StageCommands::putEverythingBack() {
    exitStage();
    // exitStage() restores at most the window under the pointer, and none if it closed the stage,
    // so the remaining entries are written here. Id and window handle are all writeNativeFrame()
    // needs of a target.
    for (const auto& [windowID, saved] : savedNativeFrames_) {
        TargetWindowInfo target;
        target.windowID = windowID;
        target.axWindow = saved.window;
        writeNativeFrame(target, saved.frame);
    }
    savedNativeFrames_.clear();
}

std::map<std::uint32_t, Rect> StageCommands::savedNativeFrames() const {
    std::map<std::uint32_t, Rect> frames;
    for (const auto& [windowID, saved] : savedNativeFrames_) frames.emplace(windowID, saved.frame);
    return frames;
}

}  // namespace vistrel

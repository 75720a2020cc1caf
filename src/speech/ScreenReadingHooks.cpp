#include "speech/ScreenReadingHooks.hpp"

#include "input/ControlHooks.hpp"
#include "orchestration/LiveStageControl.hpp"
#include "speech/VisionSpeechReader.hpp"

namespace vistrel {

LiveStageController* liveStageControllerOf(StageControl& stage) {
    auto* live = dynamic_cast<LiveStageControl*>(&stage);
    return live ? &live->controller() : nullptr;
}

void installScreenReadingHooks(ControlHooks& hooks) {
    hooks.speakUnderCursor = [](StageControl& stage, bool stageActive) {
        VisionSpeechReader::shared().speakUnderCursor(liveStageControllerOf(stage), stageActive);
    };
    hooks.speakTargetWindow = [](StageControl& stage, bool stageActive) {
        VisionSpeechReader::shared().speakTargetWindow(liveStageControllerOf(stage), stageActive);
    };
}

}  // namespace vistrel

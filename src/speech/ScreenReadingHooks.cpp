/*
 * Connects the two speech hooks to the shared screen reader.
 */
#include "speech/ScreenReadingHooks.hpp"

#include "input/ControlHooks.hpp"
#include "speech/VisionSpeechReader.hpp"
#include "stage/StageControl.hpp"

namespace vistrel {

void installScreenReadingHooks(ControlHooks& hooks) {
    // shared() is looked up on each call, so the hook holds no reference that
    // resetSharedForTesting could leave dangling.
    hooks.speakUnderCursor = [](StageControl& stage, bool stageActive) {
        VisionSpeechReader::shared().speakUnderCursor(&stage, stageActive);
    };
    hooks.speakTargetWindow = [](StageControl& stage, bool stageActive) {
        VisionSpeechReader::shared().speakTargetWindow(&stage, stageActive);
    };
}

}  // namespace vistrel

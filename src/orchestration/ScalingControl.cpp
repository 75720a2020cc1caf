// The stage's scaling from outside the stage (the hot key, scripts, the
// controls window goes through the store directly).
#include <string>

#include "model/StageScalingMode.hpp"
#include "model/VistrelStore.hpp"
#include "orchestration/StageCommands.hpp"
#include "orchestration/StageCues.hpp"
#include "platform/RGBAColor.hpp"

namespace vistrel {

namespace {

constexpr float kSpeechRate = 0.52f;
constexpr double kScalingToastSeconds = 1.6;

}  // namespace

void StageCommands::setScalingMode(StageScalingMode mode) {
    store_->setScalingMode(mode);
    const std::string scalingLabel(label(mode));
    const std::string text = "Scaling: " + scalingLabel;
    store_->setStatusLine(text);
    services_.cues->toast(text, RGBAColor::systemYellow(), kScalingToastSeconds, true);
    if (store_->spokenCuesEnabled()) services_.cues->speak("Scaling " + std::string(rawValue(mode)), kSpeechRate);
}

void StageCommands::cycleScalingMode() { setScalingMode(nextScalingInCycle(store_->scalingMode())); }

}  // namespace vistrel

/*
 * Passes each cue straight to a shared instance, toasts to the HUD and speech to the reader, and
 * leaves it to callers to decide whether a cue is due.
 */
#include "orchestration/HudAndSpeechCues.hpp"

#include "overlays/VistrelHUD.hpp"
#include "speech/VisionSpeechReader.hpp"

namespace vistrel {

void HudAndSpeechCues::toast(const std::string& text, RGBAColor accent, double seconds, bool force) {
    VistrelHUD::shared().show(text, accent, seconds, force);
}

void HudAndSpeechCues::speak(const std::string& text, float rate) { VisionSpeechReader::shared().speakText(text, rate); }

}  // namespace vistrel

#include "speech/VisionSpeechReader.hpp"

#include <memory>

#include "platform/Platform.hpp"
#include "platform/SpeechEngine.hpp"
#include "speech/SpokenTextTrim.hpp"

namespace vistrel {

namespace {

std::unique_ptr<VisionSpeechReader>& sharedSlot() {
    static std::unique_ptr<VisionSpeechReader> instance;
    return instance;
}

SpeechEngine* engine() { return Platform::current().speech; }

}  // namespace

VisionSpeechReader& VisionSpeechReader::shared() {
    auto& slot = sharedSlot();
    if (!slot) slot = std::make_unique<VisionSpeechReader>();
    return *slot;
}

void VisionSpeechReader::resetSharedForTesting() { sharedSlot().reset(); }

void VisionSpeechReader::speakText(std::string_view text, float rate) {
    const std::string trimmed = trimWhitespaceAndNewlines(text);
    // An empty cue must not silence a reading that is still going on.
    if (trimmed.empty()) return;
    SpeechEngine* speech = engine();
    if (!speech) return;
    speech->stopImmediately();
    speech->speak(trimmed, rate, std::string(voiceLanguage));
}

void VisionSpeechReader::stopSpeaking() {
    if (SpeechEngine* speech = engine()) speech->stopImmediately();
}

}  // namespace vistrel

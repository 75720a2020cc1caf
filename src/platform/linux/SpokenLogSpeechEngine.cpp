/*
 * Logs each utterance first, then hands the original text to the wrapped engine; a stop is passed
 * on without being logged.
 */
#include "platform/linux/SpokenLogSpeechEngine.hpp"

#include <algorithm>

namespace vistrel {

SpokenLogSpeechEngine::SpokenLogSpeechEngine(SpeechEngine& inner, const std::string& path)
    : inner_(inner), log_(path, std::ios::app) {}

void SpokenLogSpeechEngine::stopImmediately() { inner_.stopImmediately(); }

void SpokenLogSpeechEngine::speak(const std::string& text, float rate, const std::string& language) {
    if (log_) {
        // One utterance is one line, whatever breaks the text holds.
        std::string line = text;
        // Only the copy changes: "a\nb" is logged as "a b", but spoken with its break.
        std::replace(line.begin(), line.end(), '\n', ' ');
        log_ << line << std::endl;
    }
    inner_.speak(text, rate, language);
}

}  // namespace vistrel

#include "RecordingSpeechEngine.hpp"

#include <gtest/gtest.h>

namespace vistrel::testing {

void RecordingSpeechEngine::stopImmediately() {
    calls_.push_back({Call::Kind::stop, {}, 0.0f, {}});
    if (speaking_) cutOff_.push_back(*speaking_);
    speaking_.reset();
}

void RecordingSpeechEngine::speak(const std::string& text, float rate, const std::string& language) {
    // Overlapping speech is what the single output exists to prevent.
    if (speaking_) ADD_FAILURE() << "speak(\"" << text << "\") while \"" << *speaking_ << "\" is still heard";
    calls_.push_back({Call::Kind::speak, text, rate, language});
    speaking_ = text;
}

}  // namespace vistrel::testing

#pragma once

#include <string>

namespace vistrel {

// The one speech synthesiser of the process. Speaking is asynchronous: speak()
// queues an utterance and returns. Main thread only.
class SpeechEngine {
public:
    virtual ~SpeechEngine() = default;

    // Silences the utterance in progress at once (not at a word boundary) and
    // drops any queued ones. Does nothing when silent.
    virtual void stopImmediately() = 0;
    // Speaks the text. `rate` is on the 0...1 utterance-rate scale where 0.5 is
    // the voice's normal speed; `language` is a BCP 47 tag such as "en-US".
    // When no voice for the language exists the engine's default voice speaks.
    virtual void speak(const std::string& text, float rate, const std::string& language) = 0;
    // Which synthesiser is heard, in words for the user ("Speech Dispatcher",
    // "espeak-ng"). It may change while the process runs, when one output
    // stops answering and another takes over.
    virtual std::string outputName() const = 0;
};

}  // namespace vistrel

#pragma once

#include <string>
#include <string_view>

namespace vistrel {

// The one speech output of the process. Every spoken text, the actions' cues
// and the results of reading the screen, goes through speakText, so only one
// utterance is heard at a time and each new one cuts off the one in progress.
// Speaks through the installed platform's SpeechEngine; without one it is
// silent. Main thread only.
class VisionSpeechReader {
public:
    // Every utterance of the system uses this rate and voice language.
    static constexpr float defaultRate = 0.52f;
    static constexpr std::string_view voiceLanguage = "en-US";

    static VisionSpeechReader& shared();
    // Drops the process-wide instance so the next shared() builds a fresh one.
    // Tests only: nothing else may hold a reference across the call.
    static void resetSharedForTesting();

    // Speaks the text without white space and line breaks at its ends. A text
    // with nothing else is ignored and leaves speech in progress alone;
    // otherwise the current utterance is cut off at once first.
    void speakText(std::string_view text, float rate = defaultRate);
    // Silences the current utterance at once.
    void stopSpeaking();
};

}  // namespace vistrel

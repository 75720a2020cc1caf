#pragma once

#include <fstream>
#include <string>

#include "platform/SpeechEngine.hpp"

namespace vistrel {

// Speaks through another engine and appends each text it is asked to say to
// a file, one line each, flushed at once, so a test of the whole application
// can hear what it said. The application uses it only when the environment
// names the file (VISTREL_SPOKEN_LOG); otherwise it is never built. A file
// that cannot be opened leaves speech as it is and logs nothing. Main thread
// only, like the engine it wraps.
class SpokenLogSpeechEngine final : public SpeechEngine {
public:
    static constexpr const char* environmentVariable = "VISTREL_SPOKEN_LOG";

    SpokenLogSpeechEngine(SpeechEngine& inner, const std::string& path);

    void stopImmediately() override;
    void speak(const std::string& text, float rate, const std::string& language) override;
    std::string outputName() const override { return inner_.outputName(); }

private:
    SpeechEngine& inner_;
    std::ofstream log_;
};

}  // namespace vistrel

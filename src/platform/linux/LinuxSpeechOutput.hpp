#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/SpeechEngine.hpp"
#include "platform/linux/EspeakSpeechEngine.hpp"

namespace vistrel {

class SpeechDispatcherSpeechEngine;

// The speech output of the process on Linux: Speech Dispatcher where one
// runs or can be started, so the user's voice settings apply and a screen
// reader is not talked over; espeak-ng directly where none answers, and from
// the moment the server stops answering (said once on standard output).
// espeak-ng is brought up only when it is needed. Main thread only.
class LinuxSpeechOutput final : public SpeechEngine {
public:
    enum class Preference { speechDispatcherFirst, espeakOnly };

    struct Options {
        Preference preference = Preference::speechDispatcherFirst;
        // Where the fallback's samples go.
        EspeakSpeechEngine::Output espeakOutput = EspeakSpeechEngine::Output::audioDevice;
    };

    // Connects at once, so the first utterance does not wait for a server to
    // start. Says on standard output which output speaks.
    explicit LinuxSpeechOutput(Options options);
    ~LinuxSpeechOutput() override;
    LinuxSpeechOutput(const LinuxSpeechOutput&) = delete;
    LinuxSpeechOutput& operator=(const LinuxSpeechOutput&) = delete;

    void stopImmediately() override;
    void speak(const std::string& text, float rate, const std::string& language) override;
    std::string outputName() const override;

    // The fallback once it has been brought up; null before.
    EspeakSpeechEngine* espeak() { return espeak_ ? &*espeak_ : nullptr; }

private:
    EspeakSpeechEngine& fallback();
    // Drops a connection whose last command failed, and says so once.
    void noticeLoss();

    Options options_;
    std::unique_ptr<SpeechDispatcherSpeechEngine> dispatcher_;
    std::optional<EspeakSpeechEngine> espeak_;
};

}  // namespace vistrel

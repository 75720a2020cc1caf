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
//
// The choice is made on first use (the first utterance, stop or question
// for the output's name), not at construction: a launch that only hands
// over to the running instance must not start a speech server. espeak-ng is
// brought up only when it is needed. Main thread only.
class LinuxSpeechOutput final : public SpeechEngine {
public:
    struct Options {
        // Where the fallback's samples go.
        EspeakSpeechEngine::Output espeakOutput = EspeakSpeechEngine::Output::audioDevice;
    };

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
    // Connects to Speech Dispatcher the first time, and says on standard
    // output which output speaks.
    void choose() const;
    EspeakSpeechEngine& fallback();
    // Drops a connection whose last command failed, and says so once.
    void noticeLoss();

    Options options_;
    // Set on first use, even from outputName(): which output speaks is part
    // of what the object is, so the lazy choice does not make it another one.
    mutable bool chosen_ = false;
    mutable std::unique_ptr<SpeechDispatcherSpeechEngine> dispatcher_;
    std::optional<EspeakSpeechEngine> espeak_;
};

}  // namespace vistrel

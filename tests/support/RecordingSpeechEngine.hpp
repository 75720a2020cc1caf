#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/SpeechEngine.hpp"

namespace vistrel::testing {

// A speech engine that records calls in order and models what is audible:
// an utterance speaks until the next stop, so a test can tell a cut-off
// from speech left running. Main thread only, like the real one.
class RecordingSpeechEngine final : public SpeechEngine {
public:
    struct Call {
        enum class Kind { stop, speak };
        Kind kind = Kind::stop;
        std::string text;
        float rate = 0.0f;
        std::string language;
    };

    void stopImmediately() override;
    void speak(const std::string& text, float rate, const std::string& language) override;
    std::string outputName() const override { return outputName_; }
    // What it says it is, as a real output changes when its server goes.
    void setOutputName(std::string name) { outputName_ = std::move(name); }

    const std::vector<Call>& calls() const { return calls_; }
    // The utterance still being heard, if any.
    const std::optional<std::string>& speaking() const { return speaking_; }
    // Texts whose utterance was cut off by a stop.
    const std::vector<std::string>& cutOff() const { return cutOff_; }

private:
    std::vector<Call> calls_;
    std::optional<std::string> speaking_;
    std::vector<std::string> cutOff_;
    std::string outputName_ = "recording";
};

}  // namespace vistrel::testing

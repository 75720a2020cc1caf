#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/SpeechEngine.hpp"

namespace vistrel {

// Speech through libespeak-ng. The library keeps one synthesiser per
// process, so only one engine may exist at a time; a second one stays
// silent and says so once.
//
// Synthesis runs on espeak-ng's own thread. speak() and stopImmediately()
// are called on the main thread and return at once (a stop waits only for
// the synthesiser to drop what it holds).
class EspeakSpeechEngine final : public SpeechEngine {
public:
    // Where the samples go. `audioDevice` plays them through espeak-ng's own
    // playback when the machine has an audio output, and is silent (with one
    // line on standard output) when it has none. `memory` takes the samples
    // at the rate a sound card would play them and keeps their count per
    // utterance for inspection, so cut-offs happen as they would be heard.
    enum class Output { audioDevice, memory };

    // What became of one utterance (memory output only records these).
    struct Utterance {
        std::string text;
        int wordsPerMinute = 0;
        std::string voice;
        std::size_t samples = 0;
        bool finished = false;  // synthesised to its end, not cut off
        // When its first samples came out: the moment a listener would
        // start hearing it.
        std::chrono::steady_clock::time_point firstSound;
    };

    explicit EspeakSpeechEngine(Output output = Output::audioDevice);
    ~EspeakSpeechEngine() override;
    EspeakSpeechEngine(const EspeakSpeechEngine&) = delete;
    EspeakSpeechEngine& operator=(const EspeakSpeechEngine&) = delete;

    void stopImmediately() override;
    void speak(const std::string& text, float rate, const std::string& language) override;
    std::string outputName() const override { return "espeak-ng"; }

    // espeak-ng's speed for an utterance rate: 0.5 is its normal 175 words
    // per minute and the scale is linear through zero (0.52 gives 182),
    // kept within what espeak-ng accepts (80...450).
    static int wordsPerMinute(float rate);
    // The espeak-ng voice name for a BCP 47 tag ("en-US" -> "en-us").
    static std::string voiceName(const std::string& language);
    // Whether this machine has an audio output a player can open: a sound
    // server's socket or an ALSA playback device.
    static bool hasAudioOutput();

    // Whether samples are being produced for someone (audio or memory).
    bool isProducingSound() const { return ready_; }
    int sampleRate() const { return sampleRate_; }
    // Memory output: every utterance so far, oldest first.
    std::vector<Utterance> utterances() const;
    // Memory output: waits until the newest utterance has finished or was
    // cut off by a later call. False on time-out.
    bool waitUntilIdle(double timeoutSeconds) const;

    // Called by the synthesis callback, on espeak-ng's thread.
    int receive(short* samples, int sampleCount, const void* events);

private:
    bool initialise(Output output);
    void reportSilenceOnce(const std::string& why);
    bool selectVoice(const std::string& name);

    bool ready_ = false;
    bool ownsLibrary_ = false;
    bool silenceReported_ = false;
    Output output_ = Output::audioDevice;
    int sampleRate_ = 0;
    std::string currentVoice_;
    std::string silenceReason_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Utterance> utterances_;   // memory output
    std::uint32_t currentID_ = 0;         // espeak-ng's id of the utterance being spoken
    std::size_t currentIndex_ = 0;        // its place in utterances_
    bool currentOpen_ = false;            // neither finished nor cut off yet
};

}  // namespace vistrel

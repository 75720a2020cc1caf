#include "platform/linux/EspeakSpeechEngine.hpp"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace vistrel {

namespace {

// espeak-ng has one synthesiser per process and a plain function as its
// callback, so the engine that owns the library is found through this.
std::atomic<EspeakSpeechEngine*> libraryOwner{nullptr};

void logLine(const std::string& text) {
    std::printf("[Vistrel] %s\n", text.c_str());
    std::fflush(stdout);
}

int synthCallback(short* samples, int sampleCount, espeak_EVENT* events) {
    EspeakSpeechEngine* engine = libraryOwner.load();
    if (!engine) return 1;
    return engine->receive(samples, sampleCount, events);
}

std::string statusText(espeak_ng_STATUS status) {
    char buffer[256] = {};
    espeak_ng_GetStatusCodeMessage(status, buffer, sizeof buffer);
    return buffer;
}

}  // namespace

EspeakSpeechEngine::EspeakSpeechEngine(Output output) : output_(output) {
    EspeakSpeechEngine* expected = nullptr;
    if (!libraryOwner.compare_exchange_strong(expected, this)) {
        silenceReason_ = "Speech is silent: another speech engine already holds espeak-ng.";
        return;
    }
    ownsLibrary_ = true;
    ready_ = initialise(output);
}

EspeakSpeechEngine::~EspeakSpeechEngine() {
    if (!ownsLibrary_) return;
    if (ready_) {
        espeak_ng_Cancel();
        espeak_ng_Terminate();
    }
    libraryOwner.store(nullptr);
}

bool EspeakSpeechEngine::initialise(Output output) {
    if (output == Output::audioDevice && !hasAudioOutput()) {
        silenceReason_ = "No audio output device: speech is silent.";
        return false;
    }
    espeak_ng_InitializePath(nullptr);
    espeak_ng_ERROR_CONTEXT context = nullptr;
    espeak_ng_STATUS status = espeak_ng_Initialize(&context);
    if (status != ENS_OK) {
        espeak_ng_ClearErrorContext(&context);
        silenceReason_ = "espeak-ng could not start (" + statusText(status) + "): speech is silent.";
        return false;
    }
    // Asynchronous in both cases: synthesis runs on espeak-ng's thread, so
    // speaking never holds up the caller and a cancel cuts it off.
    const auto mode = output == Output::audioDevice ? ENOUTPUT_MODE_SPEAK_AUDIO : espeak_ng_OUTPUT_MODE{};
    status = espeak_ng_InitializeOutput(mode, 0, nullptr);
    if (status != ENS_OK) {
        espeak_ng_Terminate();
        silenceReason_ = "No audio output (" + statusText(status) + "): speech is silent.";
        return false;
    }
    sampleRate_ = espeak_ng_GetSampleRate();
    espeak_SetSynthCallback(synthCallback);
    return true;
}

bool EspeakSpeechEngine::hasAudioOutput() {
    namespace fs = std::filesystem;
    std::error_code ignored;
    if (const char* server = std::getenv("PULSE_SERVER"); server && *server) return true;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const fs::path dir(runtime);
        if (fs::exists(dir / "pulse" / "native", ignored) || fs::exists(dir / "pipewire-0", ignored)) return true;
    }
    // An ALSA playback device: /dev/snd/pcmC<card>D<device>p.
    for (const auto& entry : fs::directory_iterator("/dev/snd", ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("pcmC", 0) == 0 && !name.empty() && name.back() == 'p') return true;
    }
    return false;
}

int EspeakSpeechEngine::wordsPerMinute(float rate) {
    const double wpm = std::lround(static_cast<double>(rate) * 2.0 * espeakRATE_NORMAL);
    return static_cast<int>(std::clamp<double>(wpm, espeakRATE_MINIMUM, espeakRATE_MAXIMUM));
}

std::string EspeakSpeechEngine::voiceName(const std::string& language) {
    std::string name = language;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::replace(name.begin(), name.end(), '_', '-');
    return name;
}

void EspeakSpeechEngine::reportSilenceOnce(const std::string& why) {
    if (silenceReported_) return;
    silenceReported_ = true;
    logLine(why);
}

bool EspeakSpeechEngine::selectVoice(const std::string& name) {
    if (name == currentVoice_) return true;
    if (espeak_ng_SetVoiceByName(name.c_str()) != ENS_OK) return false;
    currentVoice_ = name;
    return true;
}

void EspeakSpeechEngine::stopImmediately() {
    if (!ready_) return;
    {
        // First release a callback that is pacing samples, or the cancel
        // would wait for it.
        std::lock_guard lock(mutex_);
        currentOpen_ = false;
        changed_.notify_all();
    }
    espeak_ng_Cancel();
}

void EspeakSpeechEngine::speak(const std::string& text, float rate, const std::string& language) {
    if (!ready_) {
        reportSilenceOnce(silenceReason_);
        return;
    }
    // Without a voice for the language, the one already selected (espeak-ng's
    // default at first) speaks.
    if (!selectVoice(voiceName(language)) && currentVoice_.empty()) {
        currentVoice_ = espeak_GetCurrentVoice() && espeak_GetCurrentVoice()->name
                            ? espeak_GetCurrentVoice()->name
                            : "default";
    }
    const int wpm = wordsPerMinute(rate);
    espeak_ng_SetParameter(espeakRATE, wpm, 0);

    // The lock is held across the submission so the first callback of this
    // utterance cannot run before it is registered as the current one.
    std::lock_guard lock(mutex_);
    unsigned int id = 0;
    const espeak_ng_STATUS status =
        espeak_ng_Synthesize(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, &id, nullptr);
    if (status != ENS_OK) {
        logLine("espeak-ng refused an utterance (" + statusText(status) + ").");
        return;
    }
    currentID_ = id;
    currentOpen_ = true;
    if (output_ == Output::memory) {
        utterances_.push_back(Utterance{text, wpm, currentVoice_, 0, false, {}});
        currentIndex_ = utterances_.size() - 1;
    }
}

int EspeakSpeechEngine::receive(short* /*samples*/, int sampleCount, const void* eventList) {
    std::unique_lock lock(mutex_);
    const std::uint32_t utterance = currentID_;
    bool ended = false;
    bool stale = false;
    for (auto* event = static_cast<const espeak_EVENT*>(eventList);
         event && event->type != espeakEVENT_LIST_TERMINATED; ++event) {
        if (event->unique_identifier != utterance) stale = true;
        if (event->type == espeakEVENT_MSG_TERMINATED && event->unique_identifier == utterance) ended = true;
    }
    // What is left of an utterance that was cut off must not be heard.
    if (stale || !currentOpen_) return 1;
    if (output_ == Output::memory && currentIndex_ < utterances_.size()) {
        if (utterances_[currentIndex_].samples == 0 && sampleCount > 0) {
            utterances_[currentIndex_].firstSound = std::chrono::steady_clock::now();
        }
        utterances_[currentIndex_].samples += static_cast<std::size_t>(std::max(sampleCount, 0));
        // Take the samples as fast as a sound card plays them, so an
        // utterance lasts as long as it would be heard and a later one can
        // cut it off part-way. A cut-off ends the wait at once.
        if (sampleCount > 0 && sampleRate_ > 0) {
            const auto playing = std::chrono::duration<double>(static_cast<double>(sampleCount) / sampleRate_);
            if (changed_.wait_for(lock, playing, [&] { return !currentOpen_ || currentID_ != utterance; })) {
                return 1;
            }
        }
        if (ended) utterances_[currentIndex_].finished = true;
    }
    if (ended) {
        currentOpen_ = false;
        changed_.notify_all();
    }
    return 0;
}

std::vector<EspeakSpeechEngine::Utterance> EspeakSpeechEngine::utterances() const {
    std::lock_guard lock(mutex_);
    return utterances_;
}

bool EspeakSpeechEngine::waitUntilIdle(double timeoutSeconds) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [this] { return !currentOpen_; });
}

}  // namespace vistrel

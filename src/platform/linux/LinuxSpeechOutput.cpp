/*
 * Routes speech to Speech Dispatcher while its connection holds, and to espeak-ng otherwise.
 * Speaking, stopping and asking for the name all pass through choose() first. After that a null
 * dispatcher_ means espeak-ng speaks, and noticeLoss() makes that switch for good.
 */
#include "platform/linux/LinuxSpeechOutput.hpp"

#include <cstdio>

#include "platform/linux/SpeechDispatcherSpeechEngine.hpp"

namespace vistrel {

namespace {

void logLine(const std::string& text) {
    std::printf("[Vistrel] %s\n", text.c_str());
    std::fflush(stdout);
}

}  // namespace

LinuxSpeechOutput::LinuxSpeechOutput(Options options) : options_(options) {}

void LinuxSpeechOutput::choose() const {
    if (chosen_) return;
    // Set before connecting, so a failed attempt is not repeated on later calls.
    chosen_ = true;
    std::string whyNot;
    dispatcher_ = SpeechDispatcherSpeechEngine::connect(whyNot);
    if (dispatcher_) {
        logLine("Speech goes through Speech Dispatcher, with the voice settings made there.");
    } else {
        logLine("Speech Dispatcher is not available (" + whyNot + "): speech goes through espeak-ng.");
    }
}

// Defined here because unique_ptr needs the complete engine type to delete it, and the header only
// forward-declares it.
LinuxSpeechOutput::~LinuxSpeechOutput() = default;

EspeakSpeechEngine& LinuxSpeechOutput::fallback() {
    if (!espeak_) espeak_.emplace(options_.espeakOutput);
    return *espeak_;
}

void LinuxSpeechOutput::noticeLoss() {
    if (!dispatcher_ || dispatcher_->isConnected()) return;
    // The reason is read before the reset destroys the engine that holds it.
    logLine(dispatcher_->lossReason() + ": speech goes through espeak-ng from now on.");
    dispatcher_.reset();
}

void LinuxSpeechOutput::stopImmediately() {
    choose();
    if (dispatcher_) {
        dispatcher_->stopImmediately();
        noticeLoss();
        return;
    }
    // Without an engine there is nothing to silence, so a stop does not start one.
    if (espeak_) espeak_->stopImmediately();
}

void LinuxSpeechOutput::speak(const std::string& text, float rate, const std::string& language) {
    choose();
    if (dispatcher_) {
        dispatcher_->speak(text, rate, language);
        if (dispatcher_->isConnected()) return;
        noticeLoss();
    }
    // The text whose sending failed is not lost: espeak-ng says it.
    fallback().speak(text, rate, language);
}

std::string LinuxSpeechOutput::outputName() const {
    choose();
    return dispatcher_ ? dispatcher_->outputName() : std::string("espeak-ng");
}

}  // namespace vistrel

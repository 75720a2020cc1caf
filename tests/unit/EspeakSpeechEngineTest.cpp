/*
 * Checks the espeak-ng speech engine first through its static rate and voice mappings, then by
 * real synthesis into memory. The fixture installs its own engine as the platform's speech
 * service, so text given to the shared VisionSpeechReader comes back as utterance records that the
 * tests read with utterances(). Synthesis goes on while the test runs, so a test waits for the
 * first samples or for idle before it judges a record. The last tests build engines directly, for
 * a machine without audio output and for two engines alive together.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "PlatformScope.hpp"
#include "platform/linux/EspeakSpeechEngine.hpp"
#include "speech/VisionSpeechReader.hpp"

namespace vistrel {
namespace {

using Utterance = EspeakSpeechEngine::Utterance;

struct RateCase {
    float rate;
    int wordsPerMinute;
};

TEST(EspeakSpeechEngine, MapsUtteranceRateToWordsPerMinute) {
    // Between the limits the speed is 350 times the rate: 0.52 * 350 = 182. Outside them it is
    // clamped, so 2.0 gives 450 rather than 700, and both 0.0 and -1.0 give 80.
    const RateCase cases[] = {{0.5f, 175}, {0.52f, 182}, {0.0f, 80}, {1.0f, 350}, {2.0f, 450}, {-1.0f, 80}};
    for (const RateCase& c : cases) {
        EXPECT_EQ(EspeakSpeechEngine::wordsPerMinute(c.rate), c.wordsPerMinute) << "rate " << c.rate;
    }
}

TEST(EspeakSpeechEngine, NamesTheVoiceAfterTheLanguageTag) {
    EXPECT_EQ(EspeakSpeechEngine::voiceName("en-US"), "en-us");
    EXPECT_EQ(EspeakSpeechEngine::voiceName("en_GB"), "en-gb");
}

// Real espeak-ng, synthesising into memory, driven through the reader as the
// rest of the system drives it.
class EspeakSynthesisTest : public ::testing::Test {
protected:
    EspeakSynthesisTest() { VisionSpeechReader::resetSharedForTesting(); }
    // This body runs before the members are destroyed, so the shared reader is reset while the
    // engine and the platform scope still exist.
    ~EspeakSynthesisTest() override { VisionSpeechReader::resetSharedForTesting(); }

    Platform platform() {
        Platform p;
        p.speech = &engine;
        return p;
    }
    // Waits (briefly sleeping) until the condition holds on the utterances.
    bool waitFor(const std::function<bool(const std::vector<Utterance>&)>& condition, double seconds = 10.0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            if (condition(engine.utterances())) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // One last look after the deadline, so a condition that came true during the final sleep
        // still counts.
        return condition(engine.utterances());
    }
    bool speakingStarted() {
        // Samples above zero show that audio has been produced, not just that the text was
        // accepted. The empty check must come first because back() needs an element.
        return waitFor([](const auto& u) { return !u.empty() && u.back().samples > 0; });
    }
    VisionSpeechReader& reader() { return VisionSpeechReader::shared(); }

    // Long enough that it is still being synthesised when the test interrupts it.
    const std::string longText = [] {
        std::string text;
        for (int i = 0; i < 12; ++i) text += "The optical stage magnifies the window under the pointer. ";
        return text;
    }();

    // Must stay declared before scope: platform() takes the engine's address while scope is being
    // built, and reverse destruction removes scope first.
    EspeakSpeechEngine engine{EspeakSpeechEngine::Output::memory};
    testing::PlatformScope scope{platform()};
};

TEST_F(EspeakSynthesisTest, SpeaksTheTrimmedTextWithTheUsVoiceAt182WordsPerMinute) {
    ASSERT_TRUE(engine.isProducingSound()) << "espeak-ng did not start";
    reader().speakText("  Hello\n");
    ASSERT_TRUE(engine.waitUntilIdle(10.0));
    const auto utterances = engine.utterances();
    ASSERT_EQ(utterances.size(), 1u);
    EXPECT_EQ(utterances[0].text, "Hello");
    EXPECT_EQ(utterances[0].voice, "en-us");
    // The test passes neither rate nor language, so the voice and the speed are the reader's own
    // choice; 182 is what rate 0.52 maps to.
    EXPECT_EQ(utterances[0].wordsPerMinute, 182);
    EXPECT_TRUE(utterances[0].finished);
    // Real audio: at least a tenth of a second of samples for one word.
    EXPECT_GT(utterances[0].samples, static_cast<std::size_t>(engine.sampleRate() / 10));
}

TEST_F(EspeakSynthesisTest, BlankTextDoesNotInterruptSpeech) {
    reader().speakText("Filter inverted");
    // The blank text has to arrive during speech, otherwise there would be nothing for it to
    // interrupt.
    ASSERT_TRUE(speakingStarted());
    reader().speakText("   ");
    ASSERT_TRUE(engine.waitUntilIdle(10.0));
    const auto utterances = engine.utterances();
    ASSERT_EQ(utterances.size(), 1u);
    EXPECT_TRUE(utterances[0].finished) << "the blank text cut the utterance off";
}

TEST_F(EspeakSynthesisTest, HelloCutsOffTheUtteranceInProgress) {
    reader().speakText(longText);
    ASSERT_TRUE(speakingStarted());
    reader().speakText("Hello");
    ASSERT_TRUE(engine.waitUntilIdle(10.0));
    const auto utterances = engine.utterances();
    ASSERT_EQ(utterances.size(), 2u);
    EXPECT_FALSE(utterances[0].finished);
    EXPECT_TRUE(utterances[1].finished);
    EXPECT_EQ(utterances[1].text, "Hello");
    EXPECT_GT(utterances[1].samples, 0u);
    // Nothing of the first text arrives after it was cut off.
    const std::size_t cutAt = utterances[0].samples;
    // Gives a late chunk time to show up; comparing at once could miss it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(engine.utterances()[0].samples, cutAt);
}

TEST_F(EspeakSynthesisTest, OfTwoQuickCallsOnlyTheSecondCompletes) {
    reader().speakText("First of two quick cues");
    reader().speakText("Second");
    ASSERT_TRUE(engine.waitUntilIdle(10.0));
    const auto utterances = engine.utterances();
    ASSERT_EQ(utterances.size(), 2u);
    // The second call comes without a wait, so the first text may be cut before its first sample
    // and its sample count is left unchecked.
    EXPECT_FALSE(utterances[0].finished);
    EXPECT_TRUE(utterances[1].finished);
    EXPECT_GT(utterances[1].samples, 0u);
}

TEST_F(EspeakSynthesisTest, StopSpeakingSilencesAtOnce) {
    reader().speakText(longText);
    ASSERT_TRUE(speakingStarted());
    reader().stopSpeaking();
    EXPECT_TRUE(engine.waitUntilIdle(1.0));
    // Idle alone could also mean that the text ran out, so the record must say it was cut off.
    EXPECT_FALSE(engine.utterances()[0].finished);
}

TEST(EspeakSpeechEngine, WithoutAnAudioDeviceIsSilentAndSaysSoOnce) {
    if (EspeakSpeechEngine::hasAudioOutput()) GTEST_SKIP() << "this machine has an audio output";
    ::testing::internal::CaptureStdout();
    {
        // The inner block destroys the engine before the output is read, so anything printed
        // during destruction is compared too.
        EspeakSpeechEngine engine;
        EXPECT_FALSE(engine.isProducingSound());
        engine.speak("Hello", 0.52f, "en-US");
        engine.speak("Hello again", 0.52f, "en-US");
        engine.stopImmediately();
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[Vistrel] No audio output device: speech is silent.\n");
}

TEST(EspeakSpeechEngine, ASecondEngineStaysSilentInsteadOfSharingTheLibrary) {
    EspeakSpeechEngine first{EspeakSpeechEngine::Output::memory};
    // The first engine is still alive here, which is what keeps this one silent.
    EspeakSpeechEngine second{EspeakSpeechEngine::Output::memory};
    EXPECT_TRUE(first.isProducingSound());
    EXPECT_FALSE(second.isProducingSound());
    ::testing::internal::CaptureStdout();
    second.speak("Hello", 0.52f, "en-US");
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("[Vistrel] "), std::string::npos);
    EXPECT_TRUE(second.utterances().empty());
}

}  // namespace
}  // namespace vistrel

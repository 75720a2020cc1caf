/*
 * Runs spoken cues end to end, from the shared reader through the Linux output to a real speech
 * server, and judges the result mainly by reading the server module's log. The fixture builds the
 * output, makes it choose its engine and installs it where the reader finds it, so a test sets up
 * its server first, then calls makeOutput(), then speaks. Tests wait for marker text in the log
 * before the next step, because speech runs in other processes. The same fixture covers the
 * espeak-ng fallback, whose utterances are kept in memory and can be listed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "PlatformScope.hpp"
#include "SpeechDispatcherServer.hpp"
#include "SsipClient.hpp"
#include "platform/linux/LinuxSpeechOutput.hpp"
#include "speech/VisionSpeechReader.hpp"

namespace vistrel {
namespace {

using testing::SpeechDispatcherServer;

// Sentences enough for minutes of speech: the module is still synthesising
// it when the test speaks again, however fast the machine.
std::string longText(const std::string& firstWord) {
    // The full stop gives tests a marker such as "Alpha." that appears in the log while the long
    // text is still being spoken. With "Alpha" the result is 6 + 60 * 90 = 5406 characters.
    std::string text = firstWord + ".";
    for (int i = 0; i < 60; ++i) {
        text += " The quick brown fox jumps over the lazy dog, and the dog does not seem to mind it at all.";
    }
    return text;
}

// The part of the module's log from the first line holding `from`.
std::string logFrom(const std::string& log, const std::string& from) {
    const std::size_t at = log.find(from);
    // The tail starts at the match itself, not at the start of its line. A missing marker gives an
    // empty string, in which every later find() returns npos.
    return at == std::string::npos ? std::string() : log.substr(at);
}

bool waitFor(const std::function<bool()>& condition, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last look after the deadline, so a condition that came true during the final sleep still
    // counts, and a limit of zero still checks once.
    return condition();
}

// The whole speech path as the application has it: the reader, the output
// that picks Speech Dispatcher or espeak-ng (into memory here, so a fallback
// can be heard), and a real speech-dispatcher with its espeak-ng module.
class SpeechDispatcherOutputTest : public ::testing::Test {
protected:
    SpeechDispatcherOutputTest() { VisionSpeechReader::resetSharedForTesting(); }
    // This body runs before the members are destroyed, so the shared reader is reset while the
    // output still exists.
    ~SpeechDispatcherOutputTest() override { VisionSpeechReader::resetSharedForTesting(); }

    // Builds the output, lets it choose (as the application's first cue
    // does) and installs it for the reader.
    LinuxSpeechOutput& makeOutput() {
        output_.emplace(LinuxSpeechOutput::Options{EspeakSpeechEngine::Output::memory});
        ::testing::internal::CaptureStdout();
        // Asking for the name is what triggers the choice, so the capture has to surround this
        // call to collect the lines printed about it.
        chosenOutput_ = output_->outputName();
        startLines_ = ::testing::internal::GetCapturedStdout();
        Platform platform;
        // The platform holds a plain pointer into output_, so the scope must be gone before
        // output_ is reset or replaced.
        platform.speech = &*output_;
        scope_.emplace(platform);
        return *output_;
    }
    VisionSpeechReader& reader() { return VisionSpeechReader::shared(); }
    std::vector<std::string> espeakTexts() {
        std::vector<std::string> texts;
        // There may be no espeak-ng engine at all, in which case the list is empty, just as when
        // it has spoken nothing.
        if (EspeakSpeechEngine* espeak = output_->espeak()) {
            for (const auto& utterance : espeak->utterances()) texts.push_back(utterance.text);
        }
        return texts;
    }

    std::optional<LinuxSpeechOutput> output_;
    // Declared after output_ so that it is destroyed first, while the pointer it installed is
    // still valid.
    std::optional<testing::PlatformScope> scope_;
    std::string startLines_;
    // The name at the moment of choosing; output_->outputName() can differ later, once a server is
    // lost.
    std::string chosenOutput_;
};

// Only the settings named in `expected` are compared, so a case leaves out those it makes no claim
// about.
struct VoiceCase {
    const char* name;
    std::vector<std::string> userSettings;
    // What the module must be given with the utterance.
    std::map<std::string, std::string> expected;
};

TEST_F(SpeechDispatcherOutputTest, AnUtteranceReachesTheServerWithTheUsersVoiceSettings) {
    const VoiceCase cases[] = {
        {"all chosen by the user: kept, English variant too",
         {"DefaultRate 30", "DefaultPitch -20", "DefaultVoiceType \"FEMALE1\"", "DefaultPunctuationMode \"all\"",
          "DefaultLanguage \"en-GB\""},
         {{"rate", "30"}, {"pitch", "-20"}, {"voice", "female1"}, {"punctuation_mode", "all"}, {"language", "en-gb"}}},
        {"nothing chosen: this program's rate and US English",
         {},
         {{"rate", "4"}, {"pitch", "0"}, {"language", "en-us"}}},
        {"a slower rate and another language: the rate kept, the language English",
         {"DefaultRate -40", "DefaultLanguage \"de\"", "DefaultVoiceType \"MALE2\""},
         {{"rate", "-40"}, {"voice", "male2"}, {"language", "en-us"}}},
    };
    for (const VoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        SpeechDispatcherServer server(c.userSettings);
        ASSERT_TRUE(server.start());
        makeOutput();
        EXPECT_EQ(output_->outputName(), "Speech Dispatcher");
        EXPECT_NE(startLines_.find("[Vistrel] Speech goes through Speech Dispatcher"), std::string::npos)
            << startLines_;

        // The marker below has the closing tag right after the full stop, so it also shows that
        // the trailing newline was trimmed.
        reader().speakText("  Stage on.\n");
        ASSERT_TRUE(server.waitUntilModuleGets("Stage on.</speak>", 15.0)) << server.moduleLog();
        const auto settings = server.settingsSentWith("Stage on.</speak>");
        for (const auto& [name, value] : c.expected) {
            // A setting that was never sent shows up as "(none)" in the failure message instead of
            // throwing from at().
            std::string sent = settings.count(name) ? settings.at(name) : "(none)";
            // The server passes a language as it was set, in either case.
            if (name == "language") std::transform(sent.begin(), sent.end(), sent.begin(), ::tolower);
            EXPECT_EQ(sent, value) << name;
        }
        EXPECT_TRUE(espeakTexts().empty()) << "espeak-ng spoke beside the server";
        // The scope goes first because it points at the output; the next case then starts with
        // neither.
        scope_.reset();
        output_.reset();
    }
}

TEST_F(SpeechDispatcherOutputTest, EachUtteranceCutsOffThePreviousOneAndABlankTextDoesNot) {
    SpeechDispatcherServer server;
    ASSERT_TRUE(server.start());
    makeOutput();

    const std::string first = longText("Alpha");
    reader().speakText(first);
    // The first text must be at the module before anything else is said, or there would be no
    // running speech to cut off.
    ASSERT_TRUE(server.waitUntilModuleGets("Alpha.", 15.0));
    // A blank cue leaves the reading alone.
    reader().speakText(" \n\t ");
    reader().speakText("Bravo");
    ASSERT_TRUE(server.waitUntilModuleGets("Bravo</speak>", 15.0)) << server.moduleLog();
    ASSERT_TRUE(waitFor([&] { return logFrom(server.moduleLog(), "<speak>Bravo").find("Leaving module_speak() "
                                                                                      "normally") != std::string::npos; },
                        15.0))
        << "the second utterance was not spoken to its end:\n" << server.moduleLog().substr(server.moduleLog().size() > 5000 ? server.moduleLog().size() - 5000 : 0);

    // One snapshot serves all the checks below, so the positions found in it can be compared.
    const std::string module = server.moduleLog();
    const std::string fromFirst = logFrom(module, "<speak>Alpha.");
    const std::size_t stop = fromFirst.find("module_stop()");
    const std::size_t second = fromFirst.find("<speak>Bravo");
    // Must stop the test here: `stop` is used below as a length, and npos would take in the whole
    // log.
    ASSERT_NE(stop, std::string::npos) << "the first utterance was never stopped";
    EXPECT_LT(stop, second);
    EXPECT_EQ(fromFirst.substr(0, stop).find("Leaving module_speak() normally"), std::string::npos)
        << "the first utterance ended before it could be cut off";
    // Nothing else reached the module after the first (only the second):
    // the blank text was never sent.
    std::size_t requests = 0;
    // The tail begins inside the first request's text, so the "Requested data" line ahead of that
    // text is not counted.
    for (std::size_t at = fromFirst.find("Requested data"); at != std::string::npos;
         at = fromFirst.find("Requested data", at + 1)) {
        ++requests;
    }
    EXPECT_EQ(requests, 1u) << fromFirst;
}

TEST_F(SpeechDispatcherOutputTest, AScreenReadersMessageIsNotCutOffAndPrecedesThisProgramsSpeech) {
    SpeechDispatcherServer server;
    ASSERT_TRUE(server.start());
    makeOutput();
    testing::SsipClient screenReader(server.socketPath());
    ASSERT_TRUE(screenReader.connected());

    // A screen reader speaks at the "message" priority.
    ASSERT_TRUE(screenReader.speak("message", longText("Charlie")));
    ASSERT_TRUE(server.waitUntilModuleGets("Charlie.", 15.0));
    // This program's own cut-off cancels only its own speech.
    reader().speakText("Delta");
    // The limit is longer than elsewhere because the whole of the long message has to be finished
    // first.
    ASSERT_TRUE(server.waitUntilModuleGets("Delta</speak>", 60.0)) << "this program's speech never came";

    const std::string fromReader = logFrom(server.moduleLog(), "<speak>Charlie.");
    const std::size_t ours = fromReader.find("<speak>Delta");
    // Everything logged between the start of the reader's text and the start of ours: it must hold
    // a normal ending and no stop.
    const std::string whileReaderSpoke = fromReader.substr(0, ours);
    EXPECT_EQ(whileReaderSpoke.find("module_stop()"), std::string::npos) << "the screen reader was cut off";
    EXPECT_NE(whileReaderSpoke.find("Leaving module_speak() normally"), std::string::npos)
        << "this program spoke before the screen reader had finished";
}

TEST_F(SpeechDispatcherOutputTest, WithNoServerAndNoneToBeStartedEspeakNgSpeaks) {
    // The user's own setting keeps a server from being started on demand.
    SpeechDispatcherServer none({"DisableAutoSpawn"});
    makeOutput();
    EXPECT_EQ(output_->outputName(), "espeak-ng");
    // Matched only up to the bracket, since the reason that follows is not fixed by this test.
    EXPECT_NE(startLines_.find("[Vistrel] Speech Dispatcher is not available ("), std::string::npos) << startLines_;
    EXPECT_NE(startLines_.find("speech goes through espeak-ng."), std::string::npos) << startLines_;

    reader().speakText("Echo");
    ASSERT_NE(output_->espeak(), nullptr);
    EXPECT_TRUE(output_->espeak()->waitUntilIdle(10.0));
    EXPECT_EQ(espeakTexts(), std::vector<std::string>{"Echo"});
    // Calling back() on an empty list is undefined, so the test ends here if nothing was recorded.
    ASSERT_FALSE(output_->espeak()->utterances().empty());
    EXPECT_GT(output_->espeak()->utterances().back().samples, 0u);
}

TEST_F(SpeechDispatcherOutputTest, AServerThatIsNotRunningIsStartedOnDemandWithTheUsersSettings) {
    SpeechDispatcherServer spawned({"DefaultRate 25"});
    {
        // A launch that only hands over to the running instance builds the
        // output and never speaks: no server may be started for it.
        LinuxSpeechOutput unused({});
    }
    // Checked after the unused output is destroyed, so neither building it nor tearing it down may
    // have started a server.
    EXPECT_FALSE(spawned.spawnedServerPid().has_value());
    EXPECT_FALSE(std::filesystem::exists(spawned.socketPath()));

    makeOutput();
    ASSERT_EQ(chosenOutput_, "Speech Dispatcher") << startLines_;
    EXPECT_TRUE(spawned.spawnedServerPid().has_value());

    reader().speakText("Foxtrot");
    ASSERT_TRUE(spawned.waitUntilModuleGets("Foxtrot</speak>", 15.0)) << spawned.serverLog().substr(0, 2000);
    // The rate of 25 comes from the user's settings above, which shows that the server started on
    // demand read them.
    EXPECT_EQ(spawned.settingsSentWith("Foxtrot</speak>").at("rate"), "25");
}

TEST_F(SpeechDispatcherOutputTest, ALostServerHandsOverToEspeakNgAndSaysSoOnce) {
    SpeechDispatcherServer server;
    ASSERT_TRUE(server.start());
    makeOutput();
    reader().speakText("Golf");
    // Proves the server was really in use before it is killed, so what follows is a loss and not a
    // failed first choice.
    ASSERT_TRUE(server.waitUntilModuleGets("Golf</speak>", 15.0));

    server.kill();
    ::testing::internal::CaptureStdout();
    reader().speakText("Hotel");
    ASSERT_NE(output_->espeak(), nullptr) << "the text was lost with the server";
    EXPECT_TRUE(output_->espeak()->waitUntilIdle(10.0));
    reader().speakText("India");
    EXPECT_TRUE(output_->espeak()->waitUntilIdle(10.0));
    const std::string lines = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(output_->outputName(), "espeak-ng");
    // "Golf" is absent because it went to the server, while "Hotel", the first text after the
    // loss, must not be dropped.
    EXPECT_EQ(espeakTexts(), (std::vector<std::string>{"Hotel", "India"}));
    const std::string said = "speech goes through espeak-ng from now on.";
    // Without a first match the next search would start at npos + 1, which wraps to 0.
    ASSERT_NE(lines.find(said), std::string::npos) << lines;
    EXPECT_EQ(lines.find(said, lines.find(said) + 1), std::string::npos) << "said more than once:\n" << lines;
    // rfind with position 0 tries only the very start, so this is a prefix check.
    EXPECT_EQ(lines.rfind("[Vistrel] ", 0), 0u) << lines;
}

}  // namespace
}  // namespace vistrel

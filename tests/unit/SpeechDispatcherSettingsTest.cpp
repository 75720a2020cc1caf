/*
 * Runs two static helpers of the speech engine over tables of inputs and expected results, one for
 * the speaking rate and one for language tags, without creating an engine.
 */
#include <gtest/gtest.h>

#include "platform/linux/SpeechDispatcherSpeechEngine.hpp"

namespace vistrel {
namespace {

struct RateCase {
    float rate;
    int serverRate;
};

TEST(SpeechDispatcherSettings, MapsTheUtteranceRateOntoTheServersScale) {
    // 0.5 is the voice's normal speed on both scales; the ends clamp.
    const RateCase cases[] = {{0.5f, 0}, {0.52f, 4}, {0.0f, -100}, {1.0f, 100}, {0.25f, -50}, {2.0f, 100}, {-1.0f, -100}};
    for (const RateCase& c : cases) {
        // (0.52 - 0.5) * 200 is 4, but 0.52f lies just below 0.52, so cutting off the fraction
        // would give 3.
        EXPECT_EQ(SpeechDispatcherSpeechEngine::serverRate(c.rate), c.serverRate) << "rate " << c.rate;
    }
}

struct LanguageCase {
    const char* user;
    const char* wanted;
    bool same;
};

TEST(SpeechDispatcherSettings, KeepsTheUsersVariantOfTheLanguageAskedFor) {
    const LanguageCase cases[] = {
        {"en-US", "en-US", true}, {"en-gb", "en-US", true}, {"EN_in", "en-US", true}, {"en", "en-US", true},
        {"de", "en-US", false},   {"c", "en-US", false},    {"", "en-US", false},     {"eng", "en-US", false},
    };
    // Letter case and the choice of '-' or '_' do not matter, but "eng" must not match on its
    // first two letters.
    for (const LanguageCase& c : cases) {
        EXPECT_EQ(SpeechDispatcherSpeechEngine::sameLanguage(c.user, c.wanted), c.same) << c.user;
    }
}

}  // namespace
}  // namespace vistrel

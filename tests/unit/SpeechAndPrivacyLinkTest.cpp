#include <gtest/gtest.h>

#include "PlatformScope.hpp"
#include "RecordingSpeechEngine.hpp"
#include "RecordingUrlOpener.hpp"
#include "services/AddressSyntax.hpp"
#include "services/DorvelCoordinator.hpp"
#include "services/StageProductMeta.hpp"
#include "speech/SpokenTextTrim.hpp"
#include "speech/VisionSpeechReader.hpp"

namespace vistrel {
namespace {

using testing::RecordingSpeechEngine;
using testing::RecordingUrlOpener;
using Kind = RecordingSpeechEngine::Call::Kind;

// ---- Speech output ----

class VisionSpeechReaderTest : public ::testing::Test {
protected:
    VisionSpeechReaderTest() { VisionSpeechReader::resetSharedForTesting(); }
    ~VisionSpeechReaderTest() override { VisionSpeechReader::resetSharedForTesting(); }

    static Platform withSpeech(SpeechEngine* engine) {
        Platform platform;
        platform.speech = engine;
        return platform;
    }

    RecordingSpeechEngine engine;
    testing::PlatformScope scope{withSpeech(&engine)};
};

struct TrimCase {
    const char* name;
    std::string text;
    std::string expected;
};

class SpokenTextTrimTest : public ::testing::TestWithParam<TrimCase> {};

TEST_P(SpokenTextTrimTest, TrimsUnicodeWhiteSpaceAndLineBreaksAtBothEndsOnly) {
    EXPECT_EQ(trimWhitespaceAndNewlines(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpokenTextTrimTest,
    ::testing::Values(
        TrimCase{"Empty", "", ""},
        TrimCase{"ThreeBlanks", "   ", ""},
        TrimCase{"AsciiBlanksAndBreaks", "\n\t Hello \r\n\v\f", "Hello"},
        TrimCase{"InnerSpacesKept", "  two  words ", "two  words"},
        TrimCase{"NoBreakAndIdeographicSpaces", "\u00A0\u3000Menu\u202F\u00A0", "Menu"},
        TrimCase{"LineAndParagraphSeparatorsAndNel", "\u2028\u0085Knob\u2029", "Knob"},
        TrimCase{"TypographicSpaces", "\u2002\u2009Label\u200A\u205F", "Label"},
        // A zero-width space is not white space: it is kept as text.
        TrimCase{"ZeroWidthSpaceIsNotWhiteSpace", "\u200Bx", "\u200Bx"},
        TrimCase{"NonAsciiTextUntouched", " Gr\u00FC\u00DFe ", "Gr\u00FC\u00DFe"},
        TrimCase{"InvalidUtf8Kept", " \xC3 ", "\xC3"},
        TrimCase{"TruncatedSequenceAtEndKept", "ab\xE2\x80", "ab\xE2\x80"}),
    [](const auto& info) { return info.param.name; });

TEST_F(VisionSpeechReaderTest, BlankTextNeitherSpeaksNorCutsOffSpeechInProgress) {
    VisionSpeechReader::shared().speakText("Reading the window");
    VisionSpeechReader::shared().speakText("   ");
    VisionSpeechReader::shared().speakText("\n\u00A0\t");
    ASSERT_TRUE(engine.speaking());
    EXPECT_EQ(*engine.speaking(), "Reading the window");
    EXPECT_TRUE(engine.cutOff().empty());
}

TEST_F(VisionSpeechReaderTest, NewTextCutsOffTheCurrentUtteranceThenSpeaksTrimmedAtRateInUsEnglish) {
    auto& reader = VisionSpeechReader::shared();
    reader.speakText("First");
    reader.speakText("  Hello \n");
    EXPECT_EQ(engine.cutOff(), std::vector<std::string>{"First"});
    ASSERT_TRUE(engine.speaking());
    EXPECT_EQ(*engine.speaking(), "Hello");
    const auto& calls = engine.calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[2].kind, Kind::stop);
    EXPECT_EQ(calls[3].kind, Kind::speak);
    EXPECT_EQ(calls[3].text, "Hello");
    EXPECT_FLOAT_EQ(calls[3].rate, 0.52f);
    EXPECT_EQ(calls[3].language, "en-US");
}

TEST_F(VisionSpeechReaderTest, GivenRateIsPassedThroughAndStopSilences) {
    VisionSpeechReader::shared().speakText("Slow", 0.3f);
    EXPECT_FLOAT_EQ(engine.calls().back().rate, 0.3f);
    VisionSpeechReader::shared().stopSpeaking();
    EXPECT_FALSE(engine.speaking());
    EXPECT_EQ(engine.cutOff(), std::vector<std::string>{"Slow"});
}

TEST(VisionSpeechReaderWithoutEngine, StaysSilentWithoutFailing) {
    testing::PlatformScope scope{Platform{}};
    VisionSpeechReader reader;
    reader.speakText("Nobody hears this");
    reader.stopSpeaking();
    SUCCEED();
}

// ---- Privacy settings link and product constants ----

class PrivacyLinkTest : public ::testing::Test {
protected:
    PrivacyLinkTest() { DorvelCoordinator::resetSharedForTesting(); }
    ~PrivacyLinkTest() override { DorvelCoordinator::resetSharedForTesting(); }

    static Platform withOpener(UrlOpener* opener) {
        Platform platform;
        platform.urlOpener = opener;
        return platform;
    }

    RecordingUrlOpener opener;
    testing::PlatformScope scope{withOpener(&opener)};
};

TEST_F(PrivacyLinkTest, AnchorFollowsTheQuestionMarkDirectly) {
    DorvelCoordinator::shared().openSystemSettingsPrivacy("Privacy_ScreenCapture");
    DorvelCoordinator::shared().openSystemSettingsPrivacy("Privacy_Accessibility");
    EXPECT_EQ(opener.opened,
              (std::vector<std::string>{
                  "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture",
                  "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"}));
}

TEST_F(PrivacyLinkTest, AnchorIsNotEncodedSoAnInvalidAddressIsSkipped) {
    for (const char* anchor : {"Privacy Accessibility", "Privacy_\u00C4", "100%", "a\nb", "<x>"}) {
        DorvelCoordinator::shared().openSystemSettingsPrivacy(anchor);
    }
    EXPECT_TRUE(opener.opened.empty());
    DorvelCoordinator::shared().openSystemSettingsPrivacy("Privacy%5FX");
    EXPECT_EQ(opener.opened,
              std::vector<std::string>{"x-apple.systempreferences:com.apple.preference.security?Privacy%5FX"});
}

TEST_F(PrivacyLinkTest, ARefusedOpenIsNotObserved) {
    opener.accept = false;
    DorvelCoordinator::shared().openSystemSettingsPrivacy("Privacy_ScreenCapture");
    EXPECT_EQ(opener.opened.size(), 1u);
}

TEST(PrivacyLinkWithoutOpener, DoesNothing) {
    testing::PlatformScope scope{Platform{}};
    DorvelCoordinator coordinator;
    coordinator.openSystemSettingsPrivacy("Privacy_ScreenCapture");
    SUCCEED();
}

struct AddressCase {
    const char* address;
    bool valid;
};

class AddressSyntaxTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressSyntaxTest, SchemeAndUnencodedCharacters) {
    EXPECT_EQ(AddressSyntax::isValidAbsoluteAddress(GetParam().address), GetParam().valid) << GetParam().address;
}

INSTANTIATE_TEST_SUITE_P(Cases, AddressSyntaxTest,
                         ::testing::Values(AddressCase{"mailto:support@ostrand.app?subject=Hi", true},
                                           AddressCase{"https://a.example/x?y=1#z", true},
                                           AddressCase{"x-apple.systempreferences:com.apple.preference.security?", true},
                                           AddressCase{"a+b.c-d:rest", true},
                                           AddressCase{"", false},
                                           AddressCase{":nothing", false},
                                           AddressCase{"no-colon", false},
                                           AddressCase{"1http:x", false},
                                           AddressCase{"ht tp:x", false},
                                           AddressCase{"https://a b", false},
                                           AddressCase{"https://a%2", false},
                                           AddressCase{"https://a%g0", false},
                                           AddressCase{"https://a\"b", false},
                                           AddressCase{"https://\u00E4", false}));

TEST(StageProductMetaTest, IdentityAndFeedAddress) {
    EXPECT_EQ(StageProductMeta::productId, "vistrel");
    EXPECT_EQ(StageProductMeta::productName, "Vistrel");
    EXPECT_EQ(StageProductMeta::version, "0.2.0");
    const std::string url(StageProductMeta::versionsURL);
    EXPECT_EQ(url, "https://" + std::string(StageProductMeta::webHost) + "/releases/versions.json");
    EXPECT_TRUE(AddressSyntax::isValidAbsoluteAddress(url));
    EXPECT_NE(StageProductMeta::supportEmail.find('@'), std::string_view::npos);
}

}  // namespace
}  // namespace vistrel

#include <gtest/gtest.h>

#include "PlatformScope.hpp"
#include "RecordingSpeechEngine.hpp"
#include "RecordingUrlOpener.hpp"
#include "platform/TextFiles.hpp"
#include "platform/linux/PosixTextFiles.hpp"
#include "services/AddressSyntax.hpp"
#include "services/ProductServices.hpp"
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
    // A destructor body runs before the members go, so the shared reader is reset while the engine
    // it spoke to still exists.
    ~VisionSpeechReaderTest() override { VisionSpeechReader::resetSharedForTesting(); }

    static Platform withSpeech(SpeechEngine* engine) {
        Platform platform;
        platform.speech = engine;
        return platform;
    }

    // Declared before scope, which takes its address; members are destroyed in reverse, so the
    // scope goes first.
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
        TrimCase{"TruncatedSequenceAtEndKept", "ab\xE2\x80", "ab\xE2\x80"},
        // Longer encodings of a space, a tab or a line feed are not UTF-8.
        TrimCase{"OverlongWhiteSpaceKeptAtTheStart", "\xC0\xA0\xE0\x80\x89x", "\xC0\xA0\xE0\x80\x89x"},
        TrimCase{"OverlongWhiteSpaceKeptAtTheEnd", "x\xF0\x80\x80\xA0\xE0\x80\x8A", "x\xF0\x80\x80\xA0\xE0\x80\x8A"},
        TrimCase{"WhiteSpaceAroundAnOverlongSpaceIsStillCut", " \xC1\x80\xC0\xA0 ", "\xC1\x80\xC0\xA0"}),
    [](const auto& info) { return info.param.name; });

// Blank text has to be recognised before the engine is told to stop, or cutOff would hold the
// first sentence. The no-break space rules out an ASCII-only check.
TEST_F(VisionSpeechReaderTest, BlankTextNeitherSpeaksNorCutsOffSpeechInProgress) {
    VisionSpeechReader::shared().speakText("Reading the window");
    VisionSpeechReader::shared().speakText("   ");
    VisionSpeechReader::shared().speakText("\n\u00A0\t");
    ASSERT_TRUE(engine.speaking());
    EXPECT_EQ(*engine.speaking(), "Reading the window");
    EXPECT_TRUE(engine.cutOff().empty());
}

// Two speakText calls leave four engine calls, the last two being the stop that ends First and the
// speak for the trimmed text. No rate is given, so 0.52 is the default.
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

// Builds its own reader, so the fixture's resets are not needed. The check is that both calls
// return; SUCCEED adds no condition.
TEST(VisionSpeechReaderWithoutEngine, StaysSilentWithoutFailing) {
    testing::PlatformScope scope{Platform{}};
    VisionSpeechReader reader;
    reader.speakText("Nobody hears this");
    reader.stopSpeaking();
    SUCCEED();
}

// ---- The troubleshooting help and product constants ----

// Real files, with one path seen through a folder whose name needs encoding.
class FilesWithReadmeAt final : public TextFiles {
public:
    explicit FilesWithReadmeAt(std::optional<std::filesystem::path> readme) : readme_(std::move(readme)) {}
    // Looks at the last path component alone, so whichever folder is asked about, README.md
    // resolves to the one given path and other names to nothing.
    std::optional<std::filesystem::path> resolveLinks(const std::filesystem::path& path) const override {
        if (readme_ && path.filename() == "README.md") return readme_;
        return std::nullopt;
    }
    // Reading gives nothing, yet the table below still expects an address for a resolved README:
    // resolving the path has to be enough to open it.
    std::optional<std::string> read(const std::filesystem::path&) const override { return std::nullopt; }
    bool replaceAtomically(const std::filesystem::path&, std::string_view) override { return false; }

private:
    std::optional<std::filesystem::path> readme_;
};

class TroubleshootingLinkTest : public ::testing::Test {
protected:
    TroubleshootingLinkTest() { ProductServices::resetSharedForTesting(); }
    ~TroubleshootingLinkTest() override { ProductServices::resetSharedForTesting(); }

    // files may be null, which the last step of the encoding test uses.
    Platform with(TextFiles* files) {
        Platform platform;
        platform.urlOpener = &opener;
        platform.textFiles = files;
        return platform;
    }

    RecordingUrlOpener opener;
};

// The README of this checkout: the installed copy is not there for the tests.
TEST_F(TroubleshootingLinkTest, OpensTheReadmesTroubleshootingSection) {
    PosixTextFiles files;
    testing::PlatformScope scope{with(&files)};
    ProductServices::shared().openTroubleshooting();
    ASSERT_EQ(opener.opened.size(), 1u);
    const std::string& address = opener.opened[0];
    const std::string prefix = "file://";
    const std::string suffix = "#troubleshooting";
    ASSERT_EQ(address.rfind(prefix, 0), 0u) << address;
    // The prefix has 7 characters and the suffix 16, so the address needs at least 24. That keeps
    // the subtractions below from wrapping around and the path from being empty.
    ASSERT_GT(address.size(), prefix.size() + suffix.size());
    ASSERT_EQ(address.substr(address.size() - suffix.size()), suffix) << address;
    // The path is used as it stands, without undoing percent escapes, so this works for a checkout
    // whose path needs none.
    const std::string path = address.substr(prefix.size(), address.size() - prefix.size() - suffix.size());
    const auto readme = files.read(path);
    ASSERT_TRUE(readme) << path;
    EXPECT_NE(readme->find("\n## Troubleshooting\n"), std::string::npos) << "the section the anchor names";
}

// The shared services live through all the cases while the platform under them changes, so an
// answer found for one case must not be reused for the next. In the first row the space becomes
// %20 and the percent sign %25.
TEST_F(TroubleshootingLinkTest, APathIsEncodedAndMissingPiecesOpenNothing) {
    struct Case {
        const char* name;
        std::optional<std::filesystem::path> readme;
        std::vector<std::string> opened;
    };
    const Case cases[] = {
        {"a folder with a space and a percent", std::filesystem::path("/opt/my docs/100%/README.md"),
         {"file:///opt/my%20docs/100%25/README.md#troubleshooting"}},
        {"no README anywhere", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opener.opened.clear();
        FilesWithReadmeAt files(c.readme);
        testing::PlatformScope scope{with(&files)};
        ProductServices::shared().openTroubleshooting();
        EXPECT_EQ(opener.opened, c.opened);
    }
    testing::PlatformScope noFiles{with(nullptr)};
    ProductServices::shared().openTroubleshooting();
    EXPECT_TRUE(opener.opened.empty());
}

struct AddressCase {
    const char* address;
    bool valid;
};

class AddressSyntaxTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressSyntaxTest, SchemeAndUnencodedCharacters) {
    EXPECT_EQ(AddressSyntax::isValidAbsoluteAddress(GetParam().address), GetParam().valid) << GetParam().address;
}

// A scheme starts with a letter and may go on with plus, dot and hyphen. After the colon a percent
// sign needs two hex digits, so %2 and %g0 both fail, and spaces, quotes and non-ASCII characters
// must already be encoded.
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

// The feed address is rebuilt from webHost, so changing one constant without the other fails here.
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

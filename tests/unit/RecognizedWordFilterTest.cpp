/*
 * Checks which recognised words of a line are kept for speech. A row gives the words with their
 * confidences and the words expected to remain. One parameterised test compares the whole list, so
 * a changed order fails as surely as a missing word.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "speech/RecognizedWordFilter.hpp"

// Which recognised words of a line are spoken. The confidences in the rows
// are of the kind Tesseract gives the plug-in panels of the recognition
// corpus: real words in the nineties, misread glyphs anywhere.

namespace vistrel {
namespace {

// The name becomes part of the test's name, so it has to be unique in the table and made of
// letters, digits and underscores.
struct FilterCase {
    const char* name;
    std::vector<RecognizedWord> words;
    std::vector<std::string> kept;
};

class RecognizedWordFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(RecognizedWordFilterTest, KeepsTheWordsWorthSpeakingInTheirOrder) {
    EXPECT_EQ(RecognizedWordFilter::keptWords(GetParam().words), GetParam().kept);
}

// High enough that the confidence doesn't decide, which leaves a row to test the text of its
// words.
const float kSure = 96.0f;
// Taken from the filter itself, so the two boundary rows move along if the limit is changed.
const float kThreshold = RecognizedWordFilter::minimumConfidence;

// Lone letters are judged after the other words have been dropped. In "o ( Mute x" the bracket has
// no letter or digit and "Mute" at 20.0 is too uncertain, so "o" and "x" remain, and a row of
// nothing but lone letters goes too. A single "Q" stays, and so does "L" beside "20".
INSTANTIATE_TEST_SUITE_P(
    Cases, RecognizedWordFilterTest,
    ::testing::Values(
        FilterCase{"ConfidentWordsKeepTheirOrder",
                   {{"RESONANCE", kSure}, {"0.35", kSure}, {"DRIVE", kSure}, {"3", kSure}, {"DB", 84.5f}},
                   {"RESONANCE", "0.35", "DRIVE", "3", "DB"}},
        FilterCase{"TitleBarButtonsReadAsAWordAreDropped", {{"Filter", kSure}, {"2oae@", 19.2f}}, {"Filter"}},
        FilterCase{"ThresholdItselfIsKept", {{"dB.", kThreshold}}, {"dB."}},
        FilterCase{"JustBelowTheThresholdIsDropped", {{"dB.", kThreshold - 0.1f}}, {}},
        FilterCase{"KnobArcWithoutLetterIsDroppedHoweverSure",
                   {{"Cutoff", kSure}, {"Frequency", kSure}, {"(", 93.1f}},
                   {"Cutoff", "Frequency"}},
        FilterCase{"SymbolsAndBlanksAreDropped",
                   {{"-", kSure}, {"\xE2\x80\x94", kSure}, {"\xC3\x97", kSure}, {"  ", 95.0f}, {"Gain", kSure}},
                   {"Gain"}},
        FilterCase{"SignedNumbersRatiosAndUnitsAreKept",
                   {{"-12.5", kSure}, {"+2.5", kSure}, {"4:1", kSure}, {"440", kSure}, {"Hz", kSure}},
                   {"-12.5", "+2.5", "4:1", "440", "Hz"}},
        FilterCase{"AccentedGreekAndUnitLettersCount",
                   {{"\xC2\xB5s", kSure}, {"k\xCE\xA9", kSure}, {"\xE2\x84\xA6", kSure}, {"D\xC3\xA9lai", kSure}},
                   {"\xC2\xB5s", "k\xCE\xA9", "\xE2\x84\xA6", "D\xC3\xA9lai"}},
        FilterCase{"RowOfLoneLettersIsAGlyphRow", {{"o", 87.6f}, {"x", 95.7f}}, {}},
        FilterCase{"LoneLettersLeftOverAfterDroppingAreAGlyphRow",
                   {{"o", kSure}, {"(", kSure}, {"Mute", 20.0f}, {"x", kSure}},
                   {}},
        FilterCase{"SingleLetterOnItsOwnIsALabel", {{"Q", kSure}}, {"Q"}},
        FilterCase{"LoneLetterBesideANumberIsALabel", {{"L", kSure}, {"20", kSure}}, {"L", "20"}},
        FilterCase{"LoneDigitsAreNumbers", {{"1", kSure}, {"2", kSure}}, {"1", "2"}},
        FilterCase{"TruncatedCharacterAtTheEndIsReadSafely", {{"a\xE2\x82", kSure}}, {"a\xE2\x82"}},
        FilterCase{"EmptyLine", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vistrel

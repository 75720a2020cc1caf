/*
 * Checks how a value is picked out of recognised text, when two readings count as the same, and
 * how a plain number is written for speech. Tables feed the static functions of ValueWithUnit, and
 * an empty result stands for text without a usable value.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "DecimalCommaLocale.hpp"
#include "speech/ValueWithUnit.hpp"

namespace vistrel {
namespace {

TEST(ValueWithUnitTest, TheFirstNumberWithAUnitIsTheValue) {
    struct Case {
        const char* recognised;
        std::optional<std::string> value;
    };
    // Output is normalised: one space before the unit, a plain minus, a decimal point and no
    // leading plus. A number with a unit wins over bare ones before it, as in "-12 -6 0 6 dB". A
    // bare number counts only when it is alone.
    const Case cases[] = {
        {"1.2 kHz", "1.2 kHz"},
        {"Cutoff 1.2kHz", "1.2 kHz"},
        {"-6 dB", "-6 dB"},
        {"\xE2\x88\x92" "6,5dB", "-6.5 dB"},  // typographic minus, decimal comma
        {"+3 st", "3 st"},
        {"35 %", "35 %"},
        {"35%", "35 %"},
        {"120 ms", "120 ms"},
        {"Gain -6 dB Pan 35 %", "-6 dB"},
        {"Freq\n440 Hz", "440 Hz"},
        // A unit that runs on into a word is no unit, and the lone number stands.
        {"5 steps", "5"},
        {"0.50", "0.50"},
        // Several bare numbers are a scale's ticks, not a value.
        {"0 10 20", std::nullopt},
        {"-12 -6 0 6 dB", "6 dB"},
        // Digits inside a word are part of its name.
        {"EQ2 Band3", std::nullopt},
        {"Mix", std::nullopt},
        {"", std::nullopt},
        {"- dB", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recognised);
        EXPECT_EQ(ValueWithUnit::find(c.recognised), c.value);
    }
}

TEST(ValueWithUnitTest, OneReadingIsTheSameTextOrTheSameNumberWithAndWithoutItsUnit) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // Numbers are compared as text, so "0.5" and "0.50" differ. A missing unit matches any unit,
    // but two different units do not match, nor does "2" match the start of "22 dB".
    const Case cases[] = {
        {"22 dB", "22 dB", true},  {"22", "22 dB", true},    {"22 dB", "22", true},
        {"22", "23 dB", false},    {"22 dB", "22 Hz", false}, {"2", "22 dB", false},
        {"-6 dB", "6", false},     {"1.2 kHz", "1.2", true},  {"0.5", "0.50", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(ValueWithUnit::sameReading(c.a, c.b), c.same);
    }
}

TEST(ValueWithUnitTest, AccessibleNumbersAreSpokenWithAtMostThreeDecimalsEvenUnderADecimalCommaLocale) {
    struct Case {
        double number;
        const char* spoken;
    };
    // The sum 0.1 + 0.2 is slightly above 0.3 in binary and must lose its tail. The tiny negative
    // number must become "0", without a minus sign.
    const Case cases[] = {
        {0.5, "0.5"}, {-6.0, "-6"}, {1200.0, "1200"}, {0.1 + 0.2, "0.3"}, {-0.0001, "0"}, {2.0 / 3.0, "0.667"},
    };
    // Made before the conversions and kept until the end of the loop, so that a number formatted
    // by the locale would show a comma and fail.
    testing::DecimalCommaLocale german;
    if (!german.active()) GTEST_SKIP() << "no decimal-comma locale could be made";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spoken);
        EXPECT_EQ(ValueWithUnit::spokenNumber(c.number), c.spoken);
    }
}

}  // namespace
}  // namespace vistrel

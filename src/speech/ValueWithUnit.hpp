#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vistrel::ValueWithUnit {

// The value a control prints beside itself, found in recognised text: the
// first number followed by a unit ("1.2 kHz", "-6 dB", "35 %", "120 ms"),
// spoken as the number, one space and the unit. A minus sign may be the
// hyphen or the typographic minus, and a decimal comma reads as a point, so
// "−6,5dB" is "-6.5 dB". Text with no unit after any number gives its number
// only when it holds exactly one: a lone "0.50" is a value, while "0 10 20"
// is a scale's ticks. None when nothing is found.
std::optional<std::string> find(std::string_view text);

// Whether two spoken values are one reading: the same text, or the same
// number where one of them has no unit. The accessibility service gives a
// bare number ("22") and the picture the number with its unit ("22 dB"), and
// one drag may be read both ways when an application is slow to answer.
bool sameReading(std::string_view a, std::string_view b);

// A number the accessibility service reports, as it is spoken: at most three
// decimals, without trailing zeros ("0.5", "-6", "1200").
std::string spokenNumber(double value);

}  // namespace vistrel::ValueWithUnit

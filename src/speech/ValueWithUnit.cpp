#include "speech/ValueWithUnit.hpp"

#include <array>
#include <cmath>
#include <charconv>
#include <vector>

namespace vistrel::ValueWithUnit {

namespace {

// Longer units first, so "kHz" is not taken for a bare "k" and "ms" not for "m".
constexpr std::array<std::string_view, 12> kUnits{"kHz", "Hz", "dB", "%", "ms", "sec", "s", "st", "ct", "bpm",
                                                  "BPM", "x"};
constexpr std::string_view kTypographicMinus = "\xE2\x88\x92";

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

struct Number {
    std::string text;       // as spoken: "-6.5"
    std::size_t end = 0;    // the index just past it
};

// A number that starts at `at`: an optional sign, digits, and a decimal
// point or comma with more digits.
std::optional<Number> numberAt(std::string_view text, std::size_t at) {
    Number number;
    std::size_t i = at;
    if (text.substr(i, kTypographicMinus.size()) == kTypographicMinus) {
        number.text = "-";
        i += kTypographicMinus.size();
    } else if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        if (text[i] == '-') number.text = "-";
        ++i;
    }
    const std::size_t digitsStart = i;
    while (i < text.size() && isDigit(text[i])) number.text += text[i++];
    if (i == digitsStart) return std::nullopt;
    if (i + 1 < text.size() && (text[i] == '.' || text[i] == ',') && isDigit(text[i + 1])) {
        number.text += '.';
        ++i;
        while (i < text.size() && isDigit(text[i])) number.text += text[i++];
    }
    number.end = i;
    return number;
}

// The unit that follows a number at `at`, after at most one space; a unit
// must not run on into a longer word ("s" in "steps" is no unit).
std::optional<std::string_view> unitAt(std::string_view text, std::size_t at) {
    if (at < text.size() && text[at] == ' ') ++at;
    for (std::string_view unit : kUnits) {
        if (text.substr(at, unit.size()) != unit) continue;
        const std::size_t after = at + unit.size();
        if (after < text.size() && isLetter(text[after])) continue;
        return unit;
    }
    return std::nullopt;
}

// Whether a number may start here: not inside a word or another number.
bool startsToken(std::string_view text, std::size_t at) {
    if (at == 0) return true;
    const char before = text[at - 1];
    return !isDigit(before) && !isLetter(before) && before != '.' && before != ',';
}

}  // namespace

std::optional<std::string> find(std::string_view text) {
    std::vector<std::string> bareNumbers;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!startsToken(text, i)) {
            ++i;
            continue;
        }
        const std::optional<Number> number = numberAt(text, i);
        if (!number) {
            ++i;
            continue;
        }
        if (const std::optional<std::string_view> unit = unitAt(text, number->end)) {
            return number->text + " " + std::string(*unit);
        }
        bareNumbers.push_back(number->text);
        i = number->end;
    }
    if (bareNumbers.size() == 1) return bareNumbers.front();
    return std::nullopt;
}

std::string spokenNumber(double value) {
    // Rounded to thousandths first, so 0.1 + 0.2 is read as "0.3" and a
    // tiny negative rounding error is not read as "-0".
    double rounded = std::round(value * 1000.0) / 1000.0;
    if (rounded == 0.0) rounded = 0.0;
    // to_chars, unlike printf, ignores the locale: a decimal comma would be
    // read out as a pause.
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed, 3);
    std::string text(buffer, written.ptr);
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

bool sameReading(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // Values are spoken as the number, one space and the unit.
    const auto numberOf = [](std::string_view value) { return value.substr(0, value.find(' ')); };
    const bool aBare = a.find(' ') == std::string_view::npos;
    const bool bBare = b.find(' ') == std::string_view::npos;
    return aBare != bBare && numberOf(a) == numberOf(b);
}

}  // namespace vistrel::ValueWithUnit

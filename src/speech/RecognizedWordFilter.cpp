#include "speech/RecognizedWordFilter.hpp"

#include <algorithm>
#include <cstdint>

namespace vistrel::RecognizedWordFilter {

namespace {

// The code point that starts at `text[i]`, and moves `i` past it. A byte
// that starts no valid sequence is taken as itself.
std::uint32_t nextCodePoint(const std::string& text, std::size_t& i) {
    const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(text[at]); };
    const std::uint8_t lead = byte(i);
    std::size_t length = 1;
    if ((lead >> 5) == 0x6) length = 2;
    if ((lead >> 4) == 0xE) length = 3;
    if ((lead >> 3) == 0x1E) length = 4;
    if (i + length > text.size()) {
        ++i;
        return lead;
    }
    std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (byte(i + k) & 0x3F);
    i += length;
    return code;
}

// Letters and digits of the scripts the English model reads: ASCII, the
// accented Latin letters, Greek (µ, Ω in units) and Cyrillic. Everything
// else it can produce is punctuation or a symbol.
bool isLetterOrDigit(std::uint32_t code) {
    if (code < 0x80) return (code >= '0' && code <= '9') || ((code | 0x20) >= 'a' && (code | 0x20) <= 'z');
    if (code == 0xB5) return true;  // the micro sign
    if (code >= 0xC0 && code <= 0x24F) return code != 0xD7 && code != 0xF7;  // not × and ÷
    if (code >= 0x391 && code <= 0x3C9) return true;
    if (code == 0x2126) return true;  // the ohm sign
    return code >= 0x400 && code <= 0x4FF;
}

struct Shape {
    std::size_t codePoints = 0;
    bool hasLetterOrDigit = false;
    bool hasDigit = false;
};

Shape shapeOf(const std::string& text) {
    Shape shape;
    for (std::size_t i = 0; i < text.size();) {
        const std::uint32_t code = nextCodePoint(text, i);
        ++shape.codePoints;
        shape.hasLetterOrDigit = shape.hasLetterOrDigit || isLetterOrDigit(code);
        shape.hasDigit = shape.hasDigit || (code >= '0' && code <= '9');
    }
    return shape;
}

bool isLoneLetter(const std::string& text) {
    const Shape shape = shapeOf(text);
    return shape.codePoints == 1 && !shape.hasDigit;
}

}  // namespace

std::vector<std::string> keptWords(const std::vector<RecognizedWord>& words) {
    std::vector<std::string> kept;
    for (const RecognizedWord& word : words) {
        if (word.confidence >= minimumConfidence && shapeOf(word.text).hasLetterOrDigit) kept.push_back(word.text);
    }
    if (kept.size() >= 2 && std::all_of(kept.begin(), kept.end(), isLoneLetter)) kept.clear();
    return kept;
}

}  // namespace vistrel::RecognizedWordFilter

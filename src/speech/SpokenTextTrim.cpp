#include "speech/SpokenTextTrim.hpp"

#include <cstdint>

namespace vistrel {

namespace {

bool isWhitespaceOrNewline(std::uint32_t cp) {
    if (cp >= 0x09 && cp <= 0x0D) return true;
    switch (cp) {
        case 0x20: case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
        case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return cp >= 0x2000 && cp <= 0x200A;
    }
}

// The smallest code point each sequence length may encode: a longer form of
// a smaller one (an overlong form) is not UTF-8, and "\xC0\xA0" must not be
// taken for a space.
constexpr std::uint32_t kSmallestOfLength[] = {0, 0, 0x80, 0x800, 0x10000};

// The length in bytes of the UTF-8 sequence starting at `at`, and its code
// point; 0 when the bytes there are not a well-formed sequence.
std::size_t decodeAt(std::string_view s, std::size_t at, std::uint32_t& cp) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    if (lead < 0x80) { cp = lead; return 1; }
    if ((lead & 0xE0) == 0xC0) { cp = lead & 0x1F; length = 2; }
    else if ((lead & 0xF0) == 0xE0) { cp = lead & 0x0F; length = 3; }
    else if ((lead & 0xF8) == 0xF0) { cp = lead & 0x07; length = 4; }
    else return 0;
    if (at + length > s.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(at + i) & 0x3F);
    }
    if (cp < kSmallestOfLength[length] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
    return length;
}

// The start of the UTF-8 sequence that ends just before `end`.
std::size_t sequenceStartBefore(std::string_view s, std::size_t end) {
    // Needs `end` above 0. The walk back covers at most four bytes, the longest UTF-8 sequence.
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    return start;
}

}  // namespace

std::string trimWhitespaceAndNewlines(std::string_view utf8) {
    std::size_t begin = 0;
    while (begin < utf8.size()) {
        std::uint32_t cp = 0;
        const std::size_t length = decodeAt(utf8, begin, cp);
        if (length == 0 || !isWhitespaceOrNewline(cp)) break;
        begin += length;
    }
    std::size_t end = utf8.size();
    while (end > begin) {
        const std::size_t start = sequenceStartBefore(utf8, end);
        std::uint32_t cp = 0;
        const std::size_t length = decodeAt(utf8, start, cp);
        // The sequence must end exactly at `end`. For a space followed by a stray 0x80, the walk
        // back lands on the space, whose length 1 falls short of 2, so the stray byte is kept.
        if (length == 0 || start + length != end || !isWhitespaceOrNewline(cp)) break;
        end = start;
    }
    return std::string(utf8.substr(begin, end - begin));
}

}  // namespace vistrel

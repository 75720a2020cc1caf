/*
 * Splits UTF-8 text into approximate grapheme clusters in one forward pass, without allocating.
 * Both public functions run the same scan: counting gives it a limit it cannot reach, while
 * cutting gives it the wanted count and slices the text at the byte offset it reports. The scan
 * decodes one code point at a time and decides from the one before it, plus two flags, whether a
 * new character starts.
 */
#include "overlays/UserPerceivedCharacters.hpp"

#include <cstdint>

namespace vistrel {

namespace {

constexpr std::uint32_t kZeroWidthJoiner = 0x200D;
constexpr std::uint32_t kInvalid = 0xFFFFFFFF;

bool extendsPrevious(std::uint32_t cp) {
    return (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x1AB0 && cp <= 0x1AFF) ||
           (cp >= 0x1DC0 && cp <= 0x1DFF) || (cp >= 0x20D0 && cp <= 0x20FF) ||
           (cp >= 0xFE20 && cp <= 0xFE2F) || (cp >= 0xFE00 && cp <= 0xFE0F) ||
           (cp >= 0xE0100 && cp <= 0xE01EF) || (cp >= 0x1F3FB && cp <= 0x1F3FF) ||
           (cp >= 0xE0020 && cp <= 0xE007F) || cp == kZeroWidthJoiner;
}

bool isRegionalIndicator(std::uint32_t cp) { return cp >= 0x1F1E6 && cp <= 0x1F1FF; }

// Decodes the sequence at `at`; an ill-formed one is a single invalid byte.
std::uint32_t decode(std::string_view s, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    std::uint32_t cp = 0;
    if (lead < 0x80) { ++at; return lead; }
    if ((lead & 0xE0) == 0xC0) { cp = lead & 0x1F; length = 2; }
    else if ((lead & 0xF0) == 0xE0) { cp = lead & 0x0F; length = 3; }
    else if ((lead & 0xF8) == 0xF0) { cp = lead & 0x07; length = 4; }
    else { ++at; return kInvalid; }
    if (at + length > s.size()) { ++at; return kInvalid; }
    // `at` stays on the lead byte until the whole sequence has passed, so a failure skips that
    // byte alone. E2 82 41 thus gives two invalid bytes and then the letter A, three characters in
    // all.
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) { ++at; return kInvalid; }
        cp = (cp << 6) | (byte(at + i) & 0x3F);
    }
    at += length;
    return cp;
}

// Walks the text character by character. Returns how many characters start
// before `limit` is reached and, in `end`, the byte offset where character
// number `limit` (counting from zero) starts, or the text's size.
std::size_t scanCharacters(std::string_view utf8, std::size_t limit, std::size_t& end) {
    std::size_t count = 0;
    std::uint32_t previous = kInvalid;
    bool joinNext = false;
    bool openFlag = false;  // a regional indicator waiting for its partner
    std::size_t at = 0;
    while (at < utf8.size()) {
        const std::size_t start = at;
        const std::uint32_t cp = decode(utf8, at);
        const bool hasPrevious = count > 0;
        bool startsCharacter = true;
        // An invalid byte neither joins its predecessor nor lets the next code point join it, so a
        // combining mark right after one counts separately.
        if (hasPrevious && cp != kInvalid && previous != kInvalid) {
            if (joinNext || extendsPrevious(cp)) startsCharacter = false;
            else if (previous == '\r' && cp == '\n') startsCharacter = false;
            else if (openFlag && isRegionalIndicator(cp)) startsCharacter = false;
        }
        if (startsCharacter) {
            // Tested before counting, so `end` is the first byte past the wanted characters,
            // including marks joined to the last one. A limit of 0 stops at offset 0.
            if (count == limit) {
                end = start;
                return count;
            }
            ++count;
            openFlag = isRegionalIndicator(cp);
        } else if (isRegionalIndicator(cp)) {
            // The pair is complete, so a third indicator starts a new flag: four in a row count as
            // two characters.
            openFlag = false;
        }
        joinNext = cp == kZeroWidthJoiner;
        previous = cp;
    }
    end = utf8.size();
    return count;
}

}  // namespace

std::size_t userPerceivedCharacterCount(std::string_view utf8) {
    std::size_t end = 0;
    // Each character takes at least one byte, so the largest size_t is never reached as a limit.
    return scanCharacters(utf8, static_cast<std::size_t>(-1), end);
}

std::string_view firstUserPerceivedCharacters(std::string_view utf8, std::size_t count) {
    std::size_t end = 0;
    scanCharacters(utf8, count, end);
    return utf8.substr(0, end);
}

}  // namespace vistrel

/*
 * Validates an address in one pass from left to right. The first colon ends the scheme, and each
 * side of it is then held to its own character set. Nothing is decoded or changed.
 */
#include "services/AddressSyntax.hpp"

namespace vistrel::AddressSyntax {

namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Unreserved and reserved characters of a generic address.
bool isAddressCharacter(char c) {
    if (isAlpha(c) || isDigit(c)) return true;
    constexpr std::string_view allowed = "-._~:/?#[]@!$&'()*+,;=";
    return allowed.find(c) != std::string_view::npos;
}

}  // namespace

bool isValidAbsoluteAddress(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !isAlpha(text.front())) return false;
    for (std::size_t i = 1; i < colon; ++i) {
        const char c = text[i];
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return false;
    }
    // An empty remainder passes, so "a:" is valid.
    for (std::size_t i = colon + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // Both digits must lie inside the text: "a:%4" fails because 2 + 2 reaches its size of
            // 4, while "a:%41" passes.
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
            i += 2;
            continue;
        }
        if (!isAddressCharacter(c)) return false;
    }
    return true;
}

}  // namespace vistrel::AddressSyntax

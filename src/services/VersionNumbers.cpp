/*
 * Reads dotted version strings as lists of integers and orders two versions by those lists.
 * isNewer parses both sides with parse, which keeps the pieces that parsePiece accepts, and the
 * first differing position decides.
 */
#include "services/VersionNumbers.hpp"

#include <algorithm>
#include <charconv>

namespace vistrel::VersionNumbers {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool parsePiece(std::string_view piece, std::int64_t& out) {
    // from_chars takes a minus sign but no plus sign; both are accepted.
    std::string_view digits = piece;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), isDigit)) return false;
    // Only a plus sign is skipped, since from_chars reads the minus itself. "+-5" has already
    // failed the digit test above.
    const char* first = piece.front() == '+' ? piece.data() + 1 : piece.data();
    const char* last = piece.data() + piece.size();
    const auto result = std::from_chars(first, last, out);
    return result.ec == std::errc() && result.ptr == last;
}

}  // namespace

std::vector<std::int64_t> parse(std::string_view version) {
    std::vector<std::int64_t> numbers;
    std::size_t start = 0;
    // The bound includes size() so that "1." gets one last, empty piece, which is then skipped.
    while (start <= version.size()) {
        const auto dot = version.find('.', start);
        const std::string_view piece =
            version.substr(start, dot == std::string_view::npos ? version.npos : dot - start);
        std::int64_t number = 0;
        if (!piece.empty() && parsePiece(piece, number)) numbers.push_back(number);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return numbers;
}

bool isNewer(std::string_view candidate, std::string_view reference) {
    const auto a = parse(candidate);
    const auto b = parse(reference);
    const std::size_t length = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < length; ++i) {
        // Padding with 0 makes "1.2" equal to "1.2.0". Dropped pieces shift later ones: "1.beta.3"
        // is compared as 1, 3 and so is newer than "1.2".
        const std::int64_t x = i < a.size() ? a[i] : 0;
        const std::int64_t y = i < b.size() ? b[i] : 0;
        if (x != y) return x > y;
    }
    return false;
}

}  // namespace vistrel::VersionNumbers

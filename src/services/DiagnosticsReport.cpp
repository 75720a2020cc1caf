/*
 * Builds the plain-text report and turns text into the encoded pieces of mail and file addresses.
 * The encoders share one loop and differ in the test that decides which bytes stay as they are.
 * compose returns raw text; mailtoAddress does the encoding, so its arguments must not be encoded
 * beforehand.
 */
#include "services/DiagnosticsReport.hpp"

#include "services/StageProductMeta.hpp"

namespace vistrel::DiagnosticsReport {

namespace {

bool isUnreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// A mailbox in an address path may keep '@' and the sub-delimiters unencoded.
bool isPathCharacter(unsigned char c) {
    constexpr std::string_view allowed = "!$&'()*+,;=:@";
    return isUnreserved(c) || allowed.find(static_cast<char>(c)) != std::string_view::npos;
}

template <typename Keep>
std::string encode(std::string_view text, Keep keep) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    // In the worst case each byte grows to three characters.
    encoded.reserve(text.size() * 3);
    for (const char raw : text) {
        // A plain char may be negative for bytes above 0x7F, and shifting it would index outside
        // the digit table.
        const auto c = static_cast<unsigned char>(raw);
        if (keep(c)) {
            encoded.push_back(raw);
        } else {
            encoded.push_back('%');
            // High half first: a line feed, 0x0A, becomes "%0A".
            encoded.push_back(hex[c >> 4]);
            encoded.push_back(hex[c & 0x0F]);
        }
    }
    return encoded;
}

}  // namespace

std::string compose(std::string_view operatingSystemVersion, std::string_view extraContext) {
    std::string report = "Product: ";
    report.append(StageProductMeta::productName);
    report.append(" (");
    report.append(StageProductMeta::version);
    report.append(")\nOS: ");
    report.append(operatingSystemVersion);
    report.append("\nContext:\n");
    report.append(extraContext);
    return report;
}

std::string percentEncode(std::string_view text) { return encode(text, isUnreserved); }

std::string percentEncodePath(std::string_view path) {
    // '&' and '+' are encoded here although a path may hold them bare. '#', '?' and '%' are
    // encoded too, so a file name cannot start a fragment, a query or an escape.
    return encode(path, [](unsigned char c) { return c == '/' || (isPathCharacter(c) && c != '&' && c != '+'); });
}

std::string mailtoAddress(std::string_view recipient, std::string_view subjectText, std::string_view body) {
    return "mailto:" + encode(recipient, isPathCharacter) + "?subject=" + percentEncode(subjectText) +
           "&body=" + percentEncode(body);
}

}  // namespace vistrel::DiagnosticsReport

/*
 * Looks up one variable in a single pass over the text: a line is trimmed, split at its first
 * equals sign, and on a key match its right side is unquoted. Lines are views into the caller's
 * text, and only a matching value is copied. Malformed lines are skipped, and an unclosed quote
 * runs to the end of its line.
 */
#include "platform/linux/OsRelease.hpp"

namespace vistrel::OsRelease {

namespace {

// Stripping the carriage return lets files with CRLF line ends match too.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::string unquoted(std::string_view raw) {
    std::string value;
    if (raw.empty()) return value;
    if (raw.front() == '\'') {
        const auto close = raw.find('\'', 1);
        // For 'ab' the closing quote is at 3, so two characters are taken from position 1.
        return std::string(raw.substr(1, close == std::string_view::npos ? raw.npos : close - 1));
    }
    if (raw.front() != '"') return std::string(raw);
    for (std::size_t i = 1; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '"') break;
        if (c == '\\' && i + 1 < raw.size()) {
            const char next = raw[i + 1];
            // Inside double quotes only these are escapes; any other
            // backslash is kept as written.
            if (next == '"' || next == '\\' || next == '$' || next == '`') {
                value.push_back(next);
                ++i;
                continue;
            }
        }
        value.push_back(c);
    }
    return value;
}

}  // namespace

std::optional<std::string> value(std::string_view fileText, std::string_view key) {
    std::optional<std::string> found;
    std::size_t start = 0;
    // Text ending in a newline leaves start equal to the size: one last empty line, then the break
    // below.
    while (start <= fileText.size()) {
        const auto end = fileText.find('\n', start);
        const std::string_view line =
            trimmed(fileText.substr(start, end == std::string_view::npos ? fileText.npos : end - start));
        if (!line.empty() && line.front() != '#') {
            const auto equals = line.find('=');
            if (equals != std::string_view::npos && trimmed(line.substr(0, equals)) == key) {
                found = unquoted(trimmed(line.substr(equals + 1)));
            }
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    if (found && found->empty()) return std::nullopt;
    return found;
}

}  // namespace vistrel::OsRelease

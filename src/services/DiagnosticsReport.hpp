#pragma once

#include <string>
#include <string_view>

namespace vistrel::DiagnosticsReport {

inline constexpr std::string_view subject = "Vistrel Bug Report";

// The report: product and version, the system's version text, then the
// caller's context unchanged. No line feed is added after the context.
std::string compose(std::string_view operatingSystemVersion, std::string_view extraContext);

// "mailto:" + recipient + "?subject=...&body=...", the two values
// percent-encoded so that any text (line feeds, '&', '=', '?', '+', '#',
// non-ASCII) reaches the message unchanged once the mail application decodes
// it.
std::string mailtoAddress(std::string_view recipient, std::string_view subjectText, std::string_view body);

// Every byte except the unreserved characters (letters, digits, "-._~") as
// %XX with upper-case hexadecimal digits.
std::string percentEncode(std::string_view text);
// A file path for a file address: the path characters and "/" stay, every
// other byte becomes %XX.
std::string percentEncodePath(std::string_view path);

}  // namespace vistrel::DiagnosticsReport

#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vistrel::OsRelease {

// The value of one variable of an os-release file (shell-like KEY=value
// lines; values unquoted, in single quotes, or in double quotes with
// backslash escapes). The last assignment wins. Absent when the variable is
// not assigned or its value is empty. Pure: safe to call on any bytes.
std::optional<std::string> value(std::string_view fileText, std::string_view key);

}  // namespace vistrel::OsRelease

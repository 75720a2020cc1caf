#pragma once

#include <string_view>

namespace vistrel::Utf8 {

// Whether the bytes are well-formed UTF-8: no stray continuation bytes, no
// truncated sequences, no overlong forms, no surrogates, nothing above
// U+10FFFF. A file that fails this is not text we may rewrite.
bool isValid(std::string_view bytes);

}  // namespace vistrel::Utf8

#pragma once

#include <string>
#include <string_view>

namespace vistrel {

// The text without white space and line breaks at either end. Both sets are
// Unicode's: ASCII blanks and tab, LF, VT, FF, CR, NEL (U+0085), no-break
// space, the typographic spaces U+2000...U+200A, U+1680, U+202F, U+205F,
// U+3000, and the line and paragraph separators U+2028 and U+2029. The text is
// UTF-8; bytes that are not valid UTF-8 are kept as they are.
std::string trimWhitespaceAndNewlines(std::string_view utf8);

}  // namespace vistrel

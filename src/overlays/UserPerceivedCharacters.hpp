#pragma once

#include <cstddef>
#include <string_view>

namespace vistrel {

// How many characters a reader sees in UTF-8 text, which is what the toast's
// width formula counts. An approximation of extended grapheme clusters that is
// exact for the texts Vistrel shows: combining marks (U+0300...U+036F,
// U+1AB0...U+1AFF, U+1DC0...U+1DFF, U+20D0...U+20FF, U+FE20...U+FE2F),
// variation selectors, emoji skin-tone modifiers and tag characters join the
// character before them; a zero-width joiner joins its neighbours into one
// emoji; two regional indicators make one flag; CR LF is one line break.
// A byte that is not valid UTF-8 counts as one character.
std::size_t userPerceivedCharacterCount(std::string_view utf8);
// The text's first `count` characters, counted as above; never splits a
// character, so a cut text stays valid UTF-8 where the input was.
std::string_view firstUserPerceivedCharacters(std::string_view utf8, std::size_t count);

}  // namespace vistrel

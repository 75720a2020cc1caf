#pragma once

#include <string>
#include <vector>

#include "platform/RecognizedWord.hpp"

namespace vistrel::RecognizedWordFilter {

// Below this confidence a word is taken for a misreading. On the plug-in
// panel corpus of the recognition tests every real word read at 67 or more
// and the misread glyphs that had a letter in them at 48 or less.
inline constexpr float minimumConfidence = 60.0f;

// The words of one recognised line that are worth speaking, in their order.
// Text recognition reads icons, knobs, meters and title-bar buttons as
// "words" too. Left out are words read with less than minimumConfidence,
// words with no letter or digit (a knob's arc read as "(", a bar as "-"),
// and a line of two or more lone letters and nothing else, which is how a
// row of glyphs reads (a maximise square as "o", a close cross as "x"). A
// single letter on its own, such as a filter's "Q", is kept: labels are
// written that way, rows of lone letters hardly ever.
std::vector<std::string> keptWords(const std::vector<RecognizedWord>& words);

}  // namespace vistrel::RecognizedWordFilter

#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/RecognizedLine.hpp"

namespace vistrel::RecognizedText {

// The text read from an image: the recogniser's lines in its own order,
// neither sorted nor trimmed, joined with ". " and cut to the first
// `maxCharacters` user-perceived characters.
std::string join(const std::vector<std::string>& lines, std::size_t maxCharacters);

// The text of each recognised line that is worth speaking: the words
// RecognizedWordFilter keeps, joined by single spaces. A line that keeps no
// word is left out, so no empty sentence is read between two others.
std::vector<std::string> spokenLines(const std::vector<RecognizedLine>& lines);

// The first `count` user-perceived characters of a text.
std::string prefix(const std::string& text, std::size_t count);

}  // namespace vistrel::RecognizedText

#pragma once

#include <vector>

#include "platform/RecognizedWord.hpp"

namespace vistrel {

// One text line as the text recogniser read it: its words, left to right.
struct RecognizedLine {
    std::vector<RecognizedWord> words;
};

}  // namespace vistrel

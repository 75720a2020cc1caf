#pragma once

#include <string>

namespace vistrel {

// One word as the text recogniser read it.
struct RecognizedWord {
    std::string text;  // UTF-8, without spaces or line breaks
    // How sure the recogniser is of its reading, from 0 (a guess) to 100.
    float confidence = 0.0f;
};

}  // namespace vistrel

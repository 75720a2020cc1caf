#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "platform/PixelBuffer.hpp"
#include "platform/RecognizedLine.hpp"

namespace vistrel {

// Text recognition on an image, with the recogniser's most accurate settings
// and its language correction on.
class TextRecognizer {
public:
    // Every text line in the recogniser's reading order (top to bottom), each
    // with every word of its best reading and that word's confidence, left
    // to right. Nothing is left out here, not even words without a letter:
    // deciding what is worth speaking is the reader's business, not the
    // recogniser's. Nothing at all when recognition could not run.
    using Completion = std::function<void(std::optional<std::vector<RecognizedLine>> lines)>;

    virtual ~TextRecognizer() = default;

    // Any thread; returns at once. Recognises the text of a BGRA image away
    // from the caller's thread. The completion runs exactly once, on the
    // recogniser's own thread (never the caller's), also when the recogniser
    // is destroyed with the request still waiting.
    virtual void recognizeLines(SharedPixelBuffer image, Completion completion) = 0;
};

}  // namespace vistrel

#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/PixelBuffer.hpp"

namespace vistrel {

// Text recognition on an image, with the recogniser's most accurate settings
// and its language correction on.
class TextRecognizer {
public:
    // The best reading of each text line, in the recogniser's reading order,
    // without line breaks; nothing when recognition could not run at all.
    using Completion = std::function<void(std::optional<std::vector<std::string>> lines)>;

    virtual ~TextRecognizer() = default;

    // Any thread; returns at once. Recognises the text of a BGRA image away
    // from the caller's thread. The completion runs exactly once, on the
    // recogniser's own thread (never the caller's), also when the recogniser
    // is destroyed with the request still waiting.
    virtual void recognizeLines(SharedPixelBuffer image, Completion completion) = 0;
};

}  // namespace vistrel

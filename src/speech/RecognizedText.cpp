/*
 * Joins recognised lines into one text and shortens texts by user-perceived characters rather than
 * bytes.
 */
#include "speech/RecognizedText.hpp"

#include "overlays/UserPerceivedCharacters.hpp"

namespace vistrel::RecognizedText {

std::string join(const std::vector<std::string>& lines, std::size_t maxCharacters) {
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) joined += ". ";
        joined += lines[i];
    }
    // The cut comes after joining, so the ". " separators count towards the limit.
    return prefix(joined, maxCharacters);
}

std::string prefix(const std::string& text, std::size_t count) {
    return std::string(firstUserPerceivedCharacters(text, count));
}

}  // namespace vistrel::RecognizedText

/*
 * Turns recognised lines into text to be spoken, leaving the choice of words to
 * RecognizedWordFilter and the counting of characters to firstUserPerceivedCharacters.
 */
#include "speech/RecognizedText.hpp"

#include "overlays/UserPerceivedCharacters.hpp"
#include "speech/RecognizedWordFilter.hpp"

namespace vistrel::RecognizedText {

std::string join(const std::vector<std::string>& lines, std::size_t maxCharacters) {
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) joined += ". ";
        joined += lines[i];
    }
    // Cutting comes after joining, so the separators count towards the limit: "Gain" and "Mix" cut
    // to 6 characters give "Gain. ", with nothing of the second line.
    return prefix(joined, maxCharacters);
}

std::vector<std::string> spokenLines(const std::vector<RecognizedLine>& lines) {
    std::vector<std::string> spoken;
    for (const RecognizedLine& line : lines) {
        std::string text;
        for (const std::string& word : RecognizedWordFilter::keptWords(line.words)) {
            if (!text.empty()) text += ' ';
            text += word;
        }
        if (!text.empty()) spoken.push_back(std::move(text));
    }
    return spoken;
}

std::string prefix(const std::string& text, std::size_t count) {
    return std::string(firstUserPerceivedCharacters(text, count));
}

}  // namespace vistrel::RecognizedText

#include "ScreenText.hpp"

#include <regex>

#include "RootShot.hpp"
#include "platform/PixelBuffer.hpp"
#include "platform/linux/TesseractTextRecognizer.hpp"

namespace vistrel::testing {

std::string readScreenText(xcb_connection_t* c, xcb_window_t root, const Rect& rootRect, int enlargement) {
    static TesseractTextRecognizer recognizer;
    const int width = static_cast<int>(rootRect.width());
    const int height = static_cast<int>(rootRect.height());
    const RootShot shot(c, root, static_cast<int>(rootRect.minX()), static_cast<int>(rootRect.minY()), width, height);
    if (!shot.ok()) return {};
    // Each pixel becomes a square of pixels, so edges stay as sharp as drawn.
    PixelBuffer image = PixelBuffer::make(width * enlargement, height * enlargement);
    for (int y = 0; y < image.height; ++y) {
        std::uint8_t* row = image.row(y);
        for (int x = 0; x < image.width; ++x) {
            const Rgb p = shot.at(x / enlargement, y / enlargement);
            row[x * 4 + 0] = static_cast<std::uint8_t>(p.b);
            row[x * 4 + 1] = static_cast<std::uint8_t>(p.g);
            row[x * 4 + 2] = static_cast<std::uint8_t>(p.r);
            row[x * 4 + 3] = 255;
        }
    }
    const auto lines = recognizer.recognizeNow(image);
    if (!lines) return {};
    std::string text;
    for (const auto& line : *lines) {
        for (const auto& word : line.words) text += word.text + " ";
        text += "\n";
    }
    return text;
}

std::optional<double> numberBefore(const std::string& text, const std::string& unit) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The en dash (UTF-8 E2 80 93) and the minus sign (E2 88 92) as '-'.
        if (i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xE2 &&
            (static_cast<unsigned char>(text[i + 1]) == 0x80 || static_cast<unsigned char>(text[i + 1]) == 0x88)) {
            plain += '-';
            i += 2;
            continue;
        }
        plain += text[i];
    }
    const std::regex pattern(unit.empty() ? std::string(R"((-?\d+(?:\.\d+)?))")
                                          : std::string(R"((-?\d+(?:\.\d+)?)\s*)") + unit);
    std::smatch match;
    if (!std::regex_search(plain, match, pattern)) return std::nullopt;
    return std::stod(match[1].str());
}

}  // namespace vistrel::testing

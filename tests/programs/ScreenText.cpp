#include "ScreenText.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
    // Readouts are coloured text on a dark panel as often as dark text on a
    // light one; the recogniser reads black ink on white best. Ink is what
    // stands well apart from the average, on the side away from the background.
    const auto luminance = [&](int x, int y) {
        const Rgb p = shot.at(x, y);
        return 0.3 * p.r + 0.59 * p.g + 0.11 * p.b;
    };
    double mean = 0.0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) mean += luminance(x, y);
    }
    mean /= std::max(1, width * height);
    const bool darkBackground = mean < 128.0;
    // Each pixel becomes a square of pixels, so edges stay as sharp as drawn.
    PixelBuffer image = PixelBuffer::make(width * enlargement, height * enlargement);
    for (int y = 0; y < image.height; ++y) {
        std::uint8_t* row = image.row(y);
        for (int x = 0; x < image.width; ++x) {
            const double l = luminance(x / enlargement, y / enlargement);
            const bool ink = darkBackground ? l > mean + 40.0 : l < mean - 40.0;
            const std::uint8_t v = ink ? 0 : 255;
            row[x * 4 + 0] = row[x * 4 + 1] = row[x * 4 + 2] = v;
            row[x * 4 + 3] = 255;
        }
    }
    if (const char* dump = std::getenv("VISTREL_TEST_OCR_DUMP")) {
        // The picture the recogniser gets, as a PGM, for looking at a misreading.
        if (FILE* f = std::fopen(dump, "wb")) {
            std::fprintf(f, "P5 %d %d 255\n", image.width, image.height);
            for (int y = 0; y < image.height; ++y) {
                for (int x = 0; x < image.width; ++x) std::fputc(image.row(y)[x * 4], f);
            }
            std::fclose(f);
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

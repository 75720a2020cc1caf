#include "ScreenText.hpp"

#include <algorithm>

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
    const auto lines = recognizer.recognizeNow(image);
    if (!lines) return {};
    std::string text;
    for (const auto& line : *lines) {
        for (const auto& word : line.words) text += word.text + " ";
        text += "\n";
    }
    return text;
}

}  // namespace vistrel::testing

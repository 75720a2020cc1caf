#include "platform/linux/TesseractTextRecognizer.hpp"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace vistrel {

namespace {

// GetUTF8Text hands over an array made with new[], so the default delete of unique_ptr would not
// match it.
struct TextDeleter {
    void operator()(char* text) const { delete[] text; }
};
using TessText = std::unique_ptr<char, TextDeleter>;

// Tesseract reads one 8-bit channel best; a weighted grey of the BGRA
// pixels (Rec. 601 luma) keeps the contrast of coloured text.
std::vector<std::uint8_t> greyscale(const PixelBuffer& image) {
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* in = image.row(y);
        std::uint8_t* out = grey.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width);
        for (int x = 0; x < image.width; ++x, in += 4) {
            // The weights add up to 1000 and the 500 rounds to nearest: pure red gives (299 * 255
            // + 500) / 1000 = 76, and white stays 255.
            out[x] = static_cast<std::uint8_t>((114 * in[0] + 587 * in[1] + 299 * in[2] + 500) / 1000);
        }
    }
    return grey;
}

// Every word of every line with its confidence, as Tesseract read them:
// the lines in its reading order, the words left to right.
std::vector<RecognizedLine> collectLines(tesseract::TessBaseAPI& api) {
    std::vector<RecognizedLine> lines;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it || it->Empty(tesseract::RIL_WORD)) return lines;
    do {
        RecognizedLine line;
        do {
            if (TessText text(it->GetUTF8Text(tesseract::RIL_WORD)); text) {
                line.words.push_back({text.get(), it->Confidence(tesseract::RIL_WORD)});
            }
        } while (!it->IsAtFinalElement(tesseract::RIL_TEXTLINE, tesseract::RIL_WORD) &&
                 it->Next(tesseract::RIL_WORD));
        if (!line.words.empty()) lines.push_back(std::move(line));
    } while (it->Next(tesseract::RIL_WORD));
    return lines;
}

void log(const char* text) {
    std::printf("[Vistrel] %s\n", text);
    std::fflush(stdout);
}

}  // namespace

struct TesseractTextRecognizer::Engine {
    tesseract::TessBaseAPI api;
};

TesseractTextRecognizer::TesseractTextRecognizer() = default;

TesseractTextRecognizer::~TesseractTextRecognizer() {
    // The teardown is queued like any recognition, so the engine is ended on the thread that used
    // it.
    worker_.async([this] {
        if (engine_) engine_->api.End();
        engine_.reset();
    });
    // The queued work captures this, so the members must outlive it.
    worker_.waitUntilIdle();
}

bool TesseractTextRecognizer::ensureEngine() {
    if (engine_) return true;
    // A failed load is remembered, so later images return at once without another attempt or
    // another log line.
    if (engineFailed_) return false;
    auto engine = std::make_unique<Engine>();
    // The word lists are what corrects a reading towards real words; they
    // are loaded only when asked for at start-up.
    std::vector<std::string> names = {"load_system_dawg", "load_freq_dawg", "debug_file"};
    // Paired with the names by position; both lists must keep the same length and order.
    std::vector<std::string> values = {"1", "1", "/dev/null"};
    if (engine->api.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) != 0) {
        engineFailed_ = true;
        log("Tesseract could not load its English model: text recognition is unavailable.");
        return false;
    }
    engine->api.SetPageSegMode(tesseract::PSM_AUTO);
    engine_ = std::move(engine);
    return true;
}

std::optional<std::vector<RecognizedLine>> TesseractTextRecognizer::recognizeNow(const PixelBuffer& image) {
    if (image.isEmpty() || image.bytesPerRow < image.width * 4 ||
        image.bgra.size() < static_cast<std::size_t>(image.bytesPerRow) * static_cast<std::size_t>(image.height)) {
        return std::nullopt;
    }
    if (!ensureEngine()) return std::nullopt;
    tesseract::TessBaseAPI& api = engine_->api;
    const std::vector<std::uint8_t> grey = greyscale(image);
    api.SetImage(grey.data(), image.width, image.height, 1, image.width);
    // Captures are of screens at two pixels per point; saying so keeps
    // Tesseract from guessing (and warning about) the resolution.
    api.SetSourceResolution(144);
    if (api.Recognize(nullptr) != 0) {
        api.Clear();
        return std::nullopt;
    }
    std::vector<RecognizedLine> lines = collectLines(api);
    api.Clear();
    return lines;
}

void TesseractTextRecognizer::recognizeLines(SharedPixelBuffer image, Completion completion) {
    // The completion runs on the worker thread, and a null image completes with no result.
    worker_.async([this, image = std::move(image), completion = std::move(completion)] {
        completion(image ? recognizeNow(*image) : std::nullopt);
    });
}

}  // namespace vistrel

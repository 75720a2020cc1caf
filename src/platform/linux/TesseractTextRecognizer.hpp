#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/SerialQueue.hpp"
#include "platform/TextRecognizer.hpp"

namespace vistrel {

// Text recognition with Tesseract 5: the LSTM engine, English, with the
// word lists (dictionary correction) loaded, automatic page segmentation.
// Recognition runs on the recogniser's own worker thread, one image at a
// time, with one Tesseract instance that is made on first use and kept.
class TesseractTextRecognizer final : public TextRecognizer {
public:
    TesseractTextRecognizer();
    ~TesseractTextRecognizer() override;
    TesseractTextRecognizer(const TesseractTextRecognizer&) = delete;
    TesseractTextRecognizer& operator=(const TesseractTextRecognizer&) = delete;

    void recognizeLines(SharedPixelBuffer image, Completion completion) override;

    // Worker thread. The lines of one image, or nothing when Tesseract
    // cannot run. Public for the benchmark, which times it without a queue.
    std::optional<std::vector<RecognizedLine>> recognizeNow(const PixelBuffer& image);

private:
    struct Engine;
    bool ensureEngine();

    std::unique_ptr<Engine> engine_;  // worker thread only
    bool engineFailed_ = false;       // worker thread only
    // Declared last, so it is joined before the engine goes.
    SerialQueue worker_{"com.ostrand.vistrel.recognition"};
};

}  // namespace vistrel

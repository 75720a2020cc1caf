#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "PlatformScope.hpp"
#include "PluginPanelCorpus.hpp"
#include "ThreadMainQueue.hpp"
#include "platform/linux/TesseractTextRecognizer.hpp"
#include "speech/RecognizedWordFilter.hpp"
#include "speech/VisionSpeechReader.hpp"

// Reading plug-in-like panels aloud by recognition: the real Tesseract with
// its English model, reached the way the application reaches it, on a corpus
// of panels drawn by the test with the words a person reads on each. Every
// panel is read once; what Tesseract returned is kept, so the same reading
// also gives the figures of speaking every word it found, as Vistrel did
// before it filtered them.

namespace vistrel {
namespace {

using testing::PluginPanelCorpus;
using testing::ThreadMainQueue;

// Passes images on to Tesseract and keeps the lines it answered with.
class LineRecordingRecognizer final : public TextRecognizer {
public:
    explicit LineRecordingRecognizer(TextRecognizer& inner) : inner_(inner) {}
    void recognizeLines(SharedPixelBuffer image, Completion completion) override {
        inner_.recognizeLines(std::move(image), [this, completion = std::move(completion)](
                                                    std::optional<std::vector<RecognizedLine>> lines) {
            {
                std::lock_guard lock(mutex_);
                last_ = lines ? *lines : std::vector<RecognizedLine>{};
            }
            completion(std::move(lines));
        });
    }
    std::vector<RecognizedLine> lastLines() const {
        std::lock_guard lock(mutex_);
        return last_;
    }

private:
    TextRecognizer& inner_;
    mutable std::mutex mutex_;
    std::vector<RecognizedLine> last_;
};

// How the spoken words of one panel compare with the words on it.
struct Score {
    std::size_t truth = 0;
    std::size_t real = 0;  // spoken words that are words of the panel
    std::vector<std::string> junk;  // spoken words that are not

    double accuracy() const { return truth == 0 ? 1.0 : static_cast<double>(real) / static_cast<double>(truth); }
};

// A spoken word as the panel's word it stands for: the ". " between lines
// leaves a full stop behind the last word, and Tesseract sometimes reads one
// there, neither of which a listener hears as part of the word.
std::string normalised(std::string word) {
    while (!word.empty() && (word.back() == '.' || word.back() == ',')) word.pop_back();
    return word;
}

// Each spoken word counts once against one still unmatched word of the panel.
Score score(const std::vector<std::string>& spoken, std::vector<std::string> truth) {
    Score result;
    result.truth = truth.size();
    for (const std::string& word : spoken) {
        const auto match = std::find(truth.begin(), truth.end(), normalised(word));
        if (match != truth.end()) {
            truth.erase(match);
            ++result.real;
        } else {
            result.junk.push_back(word);
        }
    }
    return result;
}

std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : text + ' ') {
        if (c != ' ') {
            word += c;
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
    }
    return words;
}

bool isBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// Every word Tesseract read that has something visible, which is what was
// spoken before the words were filtered.
std::vector<std::string> everyWordRead(const std::vector<RecognizedLine>& lines) {
    std::vector<std::string> words;
    for (const RecognizedLine& line : lines) {
        for (const RecognizedWord& word : line.words) {
            if (!isBlank(word.text)) words.push_back(word.text);
        }
    }
    return words;
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

struct PanelReading {
    PluginPanelCorpus::Panel panel;
    std::vector<RecognizedLine> lines;  // as Tesseract answered
    std::string spoken;                 // as the reader would speak it
    Score before;
    Score after;
};

class RecognitionCorpusE2ETest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        readings_ = new std::map<std::string, PanelReading>();
        TesseractTextRecognizer tesseract;
        LineRecordingRecognizer recorder(tesseract);
        ThreadMainQueue queue;
        Platform platform;
        platform.mainQueue = &queue;
        platform.textRecognizer = &recorder;
        testing::PlatformScope scope(platform);
        VisionSpeechReader::resetSharedForTesting();
        for (PluginPanelCorpus::Panel& panel : PluginPanelCorpus::render()) {
            std::optional<std::string> spoken;
            VisionSpeechReader::shared().recognizeText(std::make_shared<const PixelBuffer>(panel.image),
                                                       VisionSpeechReader::windowTextLimit,
                                                       [&](std::string text) { spoken = std::move(text); });
            if (!queue.runUntil([&] { return spoken.has_value(); }, 120.0)) continue;
            PanelReading reading;
            reading.lines = recorder.lastLines();
            reading.spoken = *spoken;
            reading.before = score(everyWordRead(reading.lines), panel.words);
            std::string lineBreaksAsSpaces = reading.spoken;
            for (std::size_t at = 0; (at = lineBreaksAsSpaces.find(". ", at)) != std::string::npos;) {
                lineBreaksAsSpaces.replace(at, 2, " ");
            }
            reading.after = score(wordsOf(lineBreaksAsSpaces), panel.words);
            reading.panel = std::move(panel);
            (*readings_)[reading.panel.name] = std::move(reading);
        }
        VisionSpeechReader::resetSharedForTesting();
    }
    static void TearDownTestSuite() {
        delete readings_;
        readings_ = nullptr;
    }

    static const PanelReading* reading(const std::string& name) {
        const auto found = readings_->find(name);
        return found == readings_->end() ? nullptr : &found->second;
    }

    inline static std::map<std::string, PanelReading>* readings_ = nullptr;
};

TEST_F(RecognitionCorpusE2ETest, EveryPanelIsReadWithItsWordsAndWithoutItsGlyphs) {
    // The bounds are what this Tesseract reads today, so a change that loses
    // words or lets glyphs through shows here. Light text on a dark panel is
    // mostly not found at all, filtered or not: those panels read little.
    struct Case {
        const char* panel;
        std::size_t minimumWords;
        std::size_t maximumJunk;
    };
    const Case cases[] = {
        {"filter@1x", 8, 0}, {"oscillator@1x", 1, 0}, {"mixer@1x", 4, 0}, {"compressor@1x", 13, 0},
        {"filter@2x", 8, 0}, {"oscillator@2x", 1, 0}, {"mixer@2x", 4, 0}, {"compressor@2x", 13, 0},
    };
    std::printf("%-14s %6s %12s %12s %6s %6s\n", "panel", "words", "read before", "read after", "junk<", "junk>");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        const PanelReading* r = reading(c.panel);
        ASSERT_TRUE(r) << "the panel was not read";
        std::printf("%-14s %6zu %12zu %12zu %6zu %6zu  \"%s\"\n", c.panel, r->after.truth, r->before.real,
                    r->after.real, r->before.junk.size(), r->after.junk.size(), r->spoken.c_str());
        EXPECT_GE(r->after.real, c.minimumWords) << r->spoken;
        EXPECT_LE(r->after.junk.size(), c.maximumJunk) << "spoke " << joined(r->after.junk);
    }
}

TEST_F(RecognitionCorpusE2ETest, FilterDropsNineTenthsOfTheJunkAndKeepsTheRealWords) {
    ASSERT_EQ(readings_->size(), 8u) << "every panel of the corpus is read";
    Score before;
    Score after;
    std::vector<std::pair<float, bool>> confidences;  // of every visible word read: real or not
    for (const auto& [name, r] : *readings_) {
        before.truth += r.before.truth;
        before.real += r.before.real;
        before.junk.insert(before.junk.end(), r.before.junk.begin(), r.before.junk.end());
        after.truth += r.after.truth;
        after.real += r.after.real;
        after.junk.insert(after.junk.end(), r.after.junk.begin(), r.after.junk.end());
        std::vector<std::string> truth = r.panel.words;
        for (const RecognizedLine& line : r.lines) {
            for (const RecognizedWord& word : line.words) {
                if (isBlank(word.text)) continue;
                const auto match = std::find(truth.begin(), truth.end(), normalised(word.text));
                confidences.emplace_back(word.confidence, match != truth.end());
                if (match != truth.end()) truth.erase(match);
            }
        }
    }
    std::printf("corpus: %zu words on %zu panels\n", before.truth, readings_->size());
    std::printf("every word spoken:  %zu real (%.1f %%), %zu junk: %s\n", before.real, 100 * before.accuracy(),
                before.junk.size(), joined(before.junk).c_str());
    std::printf("filtered (>= %.0f):  %zu real (%.1f %%), %zu junk: %s\n", RecognizedWordFilter::minimumConfidence,
                after.real, 100 * after.accuracy(), after.junk.size(), joined(after.junk).c_str());
    std::printf("confidence alone, visible words at or above it:\n");
    for (const float threshold : {0.f, 20.f, 40.f, 50.f, 60.f, 70.f, 80.f, 90.f, 95.f}) {
        std::size_t real = 0;
        std::size_t junk = 0;
        for (const auto& [confidence, isReal] : confidences) {
            if (confidence >= threshold) ++(isReal ? real : junk);
        }
        std::printf("  %4.0f: %3zu real %3zu junk\n", threshold, real, junk);
    }

    ASSERT_GT(before.junk.size(), 0u) << "the corpus holds glyphs Tesseract reads as text";
    EXPECT_LE(after.junk.size() * 10, before.junk.size()) << "at least nine tenths of the junk is gone";
    EXPECT_GE(after.real * 100, before.real * 98) << "at most one real word in fifty is lost";
}

}  // namespace
}  // namespace vistrel

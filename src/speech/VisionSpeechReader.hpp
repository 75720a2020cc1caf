#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/PixelBuffer.hpp"

namespace vistrel {

class StageControl;

// The one speech output of the process, and reading the screen aloud.
//
// Every spoken text, the actions' cues and the results of reading the
// screen, goes through speakText, so only one utterance is heard at a time
// and each new one cuts off the one in progress. Speaks through the
// installed platform's SpeechEngine; without one it is silent.
//
// Reading: the label of the control under the pointer comes from the
// accessibility service when that is possible; otherwise, and always for a
// whole window, an image is captured (the stage's newest frame while the
// stage runs, else a still image of the screen) and its text recognised.
// Every result is shown, as a stage caption while the stage is up or as a
// toast, and spoken. The reader keeps no state between requests.
//
// Main thread only. Recognition runs on the recogniser's thread and its
// result comes back through the platform's main queue.
class VisionSpeechReader {
public:
    // Every utterance of the system uses this rate and voice language.
    static constexpr float defaultRate = 0.52f;
    static constexpr std::string_view voiceLanguage = "en-US";

    static constexpr std::string_view labelToastPrefix = "Speech: ";
    static constexpr std::string_view noLabelText = "No readable label under cursor";
    static constexpr std::string_view noWindowText = "No readable text found in window";
    static constexpr std::string_view cursorPermissionText =
        "Screen Recording permission needed to read custom controls.";
    static constexpr std::string_view windowPermissionText = "Screen Recording permission needed to read window text.";

    static constexpr std::size_t cursorTextLimit = 240;
    static constexpr std::size_t windowTextLimit = 900;
    static constexpr std::size_t windowCaptionLimit = 160;
    static constexpr std::size_t windowToastLimit = 120;

    static constexpr double labelToastSeconds = 2.8;
    static constexpr double cursorCaptionSeconds = 3.4;
    static constexpr double cursorToastSeconds = 3.2;
    static constexpr double windowCaptionSeconds = 4.5;
    static constexpr double windowToastSeconds = 3.5;

    // What a recognition request reads.
    enum class CaptureScope { cursor, wholeWindow };
    using ImageCompletion = std::function<void(SharedPixelBuffer image)>;
    using TextCompletion = std::function<void(std::string text)>;

    static VisionSpeechReader& shared();
    // Drops the process-wide instance so the next shared() builds a fresh one.
    // Tests only: nothing else may hold a reference across the call.
    static void resetSharedForTesting();

    // Speaks the text without white space and line breaks at its ends. A text
    // with nothing else is ignored and leaves speech in progress alone;
    // otherwise the current utterance is cut off at once first.
    void speakText(std::string_view text, float rate = defaultRate);
    // Silences the current utterance at once.
    void stopSpeaking();
    // Which synthesiser is heard now ("Speech Dispatcher", "espeak-ng"), or
    // "none" without a speech output, for the user and for reports.
    std::string outputName() const;

    // Reads the control under the pointer. With the stage down and the
    // process trusted, an accessibility label is shown and spoken at once;
    // otherwise the text around the pointer is recognised and this returns
    // before anything is captured. `stage` may be null (no stage);
    // it must outlive the request. `stageActive` is the caller's view when
    // asking and decides caption versus toast even if the stage closes meanwhile.
    void speakUnderCursor(StageControl* stage, bool stageActive);
    // Reads the whole target window by recognition; always returns at once.
    void speakTargetWindow(StageControl* stage, bool stageActive);

    // The steps of the two requests, for their tests.
    // The label of the accessible element under the pointer; none when there
    // is no element, no service, or nothing but a role.
    std::optional<std::string> readAXUnderCursor() const;
    // The image to read; the completion runs once on the main queue, with no
    // image when nothing could be captured.
    void captureRegionForOCR(StageControl* stage, CaptureScope scope, ImageCompletion completion);
    // The recognised lines, without the words not worth speaking, joined and
    // cut to `maxCharacters`; the completion runs once on the main queue,
    // with the empty string when recognition could not run or found nothing
    // worth speaking.
    void recognizeText(SharedPixelBuffer image, std::size_t maxCharacters, TextCompletion completion);

private:
    void captureStill(CaptureScope scope, ImageCompletion completion);
    static void finishCursorReading(StageControl* stage, bool stageActive, std::string text);
    static void finishWindowReading(StageControl* stage, bool stageActive, std::string text);
};

}  // namespace vistrel

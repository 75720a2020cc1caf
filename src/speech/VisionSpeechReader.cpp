/*
 * Speaks text through the platform's speech engine and reads the screen aloud, from an
 * accessibility label or from recognised text. A request under the pointer tries the label first
 * and ends there on success. Otherwise, like a window request, it passes through
 * captureRegionForOCR, recognizeText and a finishing step that shows and speaks the text. Capture
 * and recognition answer through callbacks, and onMain brings their results to the main queue.
 * Services are looked up in Platform::current() when needed rather than held, so a later callback
 * uses what is installed by then.
 */
#include "speech/VisionSpeechReader.hpp"

#include <memory>
#include <utility>

#include "geometry/DesktopCoords.hpp"
#include "geometry/WindowTargeting.hpp"
#include "overlays/VistrelHUD.hpp"
#include "platform/AccessibleElementReader.hpp"
#include "platform/CaptureService.hpp"
#include "platform/DesktopAccessibility.hpp"
#include "platform/DesktopApplications.hpp"
#include "platform/DesktopScreens.hpp"
#include "platform/MainQueue.hpp"
#include "platform/Platform.hpp"
#include "platform/SpeechEngine.hpp"
#include "platform/TextRecognizer.hpp"
#include "speech/AccessibleLabel.hpp"
#include "speech/OcrCapturePlan.hpp"
#include "speech/RecognizedText.hpp"
#include "speech/SpokenTextTrim.hpp"
#include "stage/StageControl.hpp"
#include "stage/StageCapturePlan.hpp"

namespace vistrel {

namespace {

// Both shared() and resetSharedForTesting() need the same pointer, and a local static is built on
// first use, so it does not depend on the start-up order of other globals.
std::unique_ptr<VisionSpeechReader>& sharedSlot() {
    static std::unique_ptr<VisionSpeechReader> instance;
    return instance;
}

SpeechEngine* engine() { return Platform::current().speech; }

// Runs work on the main queue. Without one (a platform still being set up)
// it runs at once, on the calling thread.
void onMain(std::function<void()> work) {
    if (MainQueue* queue = Platform::current().mainQueue) {
        queue->async(std::move(work));
    } else {
        work();
    }
}

void showToast(const std::string& text, double seconds) {
    VistrelHUD::shared().show(text, RGBAColor::systemYellow(), seconds, true);
}

// A caption on the stage when the caller saw it up, else a forced toast.
void show(StageControl* stage, bool stageActive, const std::string& text, double captionSeconds,
          double toastSeconds) {
    // Both tests are needed: stageActive is what the caller saw earlier, and stage may be null
    // whatever it says.
    if (stageActive && stage) {
        stage->showStageCaption(text, captionSeconds);
    } else {
        showToast(text, toastSeconds);
    }
}

// The reader is one per process and reads whatever desktop is installed now.
WindowTargeting installedWindowTargeting() {
    const Platform& platform = Platform::current();
    return WindowTargeting({platform.windows, platform.applications, platform.accessibility, platform.screens});
}

}  // namespace

VisionSpeechReader& VisionSpeechReader::shared() {
    auto& slot = sharedSlot();
    if (!slot) slot = std::make_unique<VisionSpeechReader>();
    return *slot;
}

void VisionSpeechReader::resetSharedForTesting() { sharedSlot().reset(); }

void VisionSpeechReader::speakText(std::string_view text, float rate) {
    const std::string trimmed = trimWhitespaceAndNewlines(text);
    // An empty cue must not silence a reading that is still going on.
    if (trimmed.empty()) return;
    SpeechEngine* speech = engine();
    if (!speech) return;
    // The stop has to come before speak; after it, it would cut off the new text.
    speech->stopImmediately();
    speech->speak(trimmed, rate, std::string(voiceLanguage));
}

void VisionSpeechReader::stopSpeaking() {
    if (SpeechEngine* speech = engine()) speech->stopImmediately();
}

std::string VisionSpeechReader::outputName() const {
    const SpeechEngine* speech = engine();
    return speech ? speech->outputName() : std::string("none");
}

// ---- Reading the screen ---------------------------------------------------------

void VisionSpeechReader::speakUnderCursor(StageControl* stage, bool stageActive) {
    // While the stage is up the pointer rests on the magnified copy, whose
    // accessible element is the stage itself, so only the picture can tell.
    const DesktopAccessibility* accessibility = Platform::current().accessibility;
    if (!stageActive && accessibility && accessibility->isProcessTrusted()) {
        // A missing or empty label falls through to recognition below, so a control that only
        // draws its text can still be read.
        if (std::optional<std::string> label = readAXUnderCursor(); label && !label->empty()) {
            showToast(std::string(labelToastPrefix) + *label, labelToastSeconds);
            speakText(*label);
            return;
        }
    }
    // The callbacks go through shared() and do not hold this, so a reader dropped by
    // resetSharedForTesting() in the meantime is not touched.
    onMain([stage, stageActive] {
        shared().captureRegionForOCR(stage, CaptureScope::cursor, [=](SharedPixelBuffer image) {
            // captureStill gives null for a missing service, no listed content, no display and a
            // failed or empty picture. They all end the request here with one spoken text and no
            // caption or toast.
            if (!image) {
                shared().speakText(cursorPermissionText);
                return;
            }
            shared().recognizeText(std::move(image), cursorTextLimit, [=](std::string text) {
                finishCursorReading(stage, stageActive, std::move(text));
            });
        });
    });
}

void VisionSpeechReader::speakTargetWindow(StageControl* stage, bool stageActive) {
    // No label is tried here: it describes one element, while a window's text is spread over many.
    onMain([stage, stageActive] {
        shared().captureRegionForOCR(stage, CaptureScope::wholeWindow, [=](SharedPixelBuffer image) {
            if (!image) {
                shared().speakText(windowPermissionText);
                return;
            }
            shared().recognizeText(std::move(image), windowTextLimit, [=](std::string text) {
                finishWindowReading(stage, stageActive, std::move(text));
            });
        });
    });
}

void VisionSpeechReader::finishCursorReading(StageControl* stage, bool stageActive,
                                             std::string text) {
    // speakText ignores an empty text, so without this replacement a reading that found nothing
    // would end in silence.
    if (text.empty()) text = noLabelText;
    show(stage, stageActive, text, cursorCaptionSeconds, cursorToastSeconds);
    shared().speakText(text);
}

void VisionSpeechReader::finishWindowReading(StageControl* stage, bool stageActive,
                                             std::string text) {
    if (text.empty()) text = noWindowText;
    // The test matches the one in show(), so the limit fits the place where the text appears. Only
    // the shown copy is cut: of 500 characters a caption gets 160 and a toast 120, while all 500
    // are spoken.
    const std::size_t shown = stageActive && stage ? windowCaptionLimit : windowToastLimit;
    show(stage, stageActive, RecognizedText::prefix(text, shown), windowCaptionSeconds, windowToastSeconds);
    shared().speakText(text);
}

std::optional<std::string> VisionSpeechReader::readAXUnderCursor() const {
    AccessibleElementReader* reader = Platform::current().accessibleElements;
    // The screens are needed as well because the pointer's position comes from them.
    if (!reader || !Platform::current().screens) return std::nullopt;
    const Point pointerGlobal = DesktopCoords::mouseGlobalPoint(*Platform::current().screens);
    // Only the application whose window is in front at the point may answer:
    // the accessibility tree does not know which window covers which.
    const std::optional<std::int32_t> owner = installedWindowTargeting().findPIDUnderGlobalPoint(pointerGlobal);
    const std::optional<AccessibleAttributes> attributes = reader->attributesOfElementAt(pointerGlobal, owner);
    if (!attributes) return std::nullopt;
    return AccessibleLabel::compose(*attributes);
}

void VisionSpeechReader::captureRegionForOCR(StageControl* stage, CaptureScope scope,
                                             ImageCompletion completion) {
    // While the stage runs it already holds a fresh picture of what is read;
    // a second capture would only cost time.
    if (stage && stage->isActive()) {
        // The stage is asked for its state now, not through the stageActive the caller saw. Before
        // its first frame has arrived there is nothing to hand out, and the still capture below
        // takes over.
        if (std::optional<PixelBuffer> frame = stage->latestCapturedFrame(); frame && !frame->isEmpty()) {
            // Both branches run the completion before this call returns, while a still capture can
            // answer later, so callers must cope with either order.
            if (scope == CaptureScope::wholeWindow) {
                completion(std::make_shared<const PixelBuffer>(std::move(*frame)));
            } else {
                completion(std::make_shared<const PixelBuffer>(OcrCapturePlan::cropStageFrameForCursor(*frame)));
            }
            return;
        }
    }
    captureStill(scope, std::move(completion));
}

void VisionSpeechReader::captureStill(CaptureScope scope, ImageCompletion completion) {
    CaptureService* capture = Platform::current().capture;
    if (!capture) {
        completion(nullptr);
        return;
    }
    // The nested callbacks all need the one completion, so they share it. Each way through them
    // ends in a single call: no content, no display, or the answer of captureImage.
    auto deliver = std::make_shared<ImageCompletion>(std::move(completion));
    capture->queryShareableContent(
        DesktopWindowsListed::yes, OffScreenWindowsListed::no,
        [scope, deliver](std::optional<ShareableContent> content) {
            onMain([scope, deliver, content = std::move(content)] {
                // Looked up again because the services tested before the query may have been
                // replaced or removed by the time it answers.
                const Platform& platform = Platform::current();
                if (!content || !platform.capture || !platform.screens) {
                    (*deliver)(nullptr);
                    return;
                }
                const DesktopScreens& screens = *platform.screens;
                const Point pointerGlobal = DesktopCoords::mouseGlobalPoint(screens);
                const std::optional<ScreenInfo> screen = DesktopCoords::screenContaining(pointerGlobal, screens);
                // A pointer that lies on no screen falls back to the main display instead of
                // ending the request.
                const std::uint32_t displayID =
                    screen ? DesktopCoords::displayID(*screen, screens) : screens.mainDisplayID();
                const std::optional<ShareableContent::Display> display =
                    StageCapturePlan::chooseDisplay(*content, displayID);
                if (!display) {
                    (*deliver)(nullptr);
                    return;
                }
                const std::int32_t ownPID = platform.applications ? platform.applications->ownPID() : 0;
                const CaptureContentFilter filter = StageCapturePlan::makeContentFilter(*content, *display, ownPID);
                std::optional<TargetWindowInfo> target;
                if (scope == CaptureScope::wholeWindow) {
                    target = installedWindowTargeting().findTargetWindow(true, std::nullopt, std::nullopt);
                }
                // A window request that finds no target window uses the area around the pointer,
                // so it still has something to read.
                const CaptureStreamConfiguration configuration =
                    target ? OcrCapturePlan::windowConfiguration(target->globalBounds, *display)
                           : OcrCapturePlan::cursorConfiguration(pointerGlobal, *display);
                platform.capture->captureImage(
                    filter, configuration, [deliver](SharedPixelBuffer image, std::optional<CaptureError> error) {
                        // An error, a null image and an empty image all become null, which leaves
                        // the completion a single case to test.
                        onMain([deliver, image = std::move(image), failed = error.has_value()] {
                            (*deliver)(failed || !image || image->isEmpty() ? nullptr : image);
                        });
                    });
            });
        });
}

void VisionSpeechReader::recognizeText(SharedPixelBuffer image, std::size_t maxCharacters,
                                       TextCompletion completion) {
    TextRecognizer* recognizer = Platform::current().textRecognizer;
    if (!recognizer || !image) {
        // The empty answer takes the same way through onMain as a real one, so callers see one
        // order of events and need no separate failure path.
        onMain([completion = std::move(completion)] { completion({}); });
        return;
    }
    recognizer->recognizeLines(std::move(image), [maxCharacters, completion = std::move(completion)](
                                                     std::optional<std::vector<RecognizedLine>> lines) {
        // Filtering and joining are done before the hop to the main queue, which then only has to
        // show and speak. Words not worth speaking go first, so they use up none of maxCharacters.
        std::string text =
            lines ? RecognizedText::join(RecognizedText::spokenLines(*lines), maxCharacters) : std::string{};
        onMain([completion, text = std::move(text)] { completion(text); });
    });
}

}  // namespace vistrel

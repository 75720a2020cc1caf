/*
 * Answers a request for a control's value in up to two stages: it asks the accessible element for
 * a number and, failing that, captures the picture around the point, recognises its text and
 * searches that for a value. Each branch ends either in one finish() or in one hand-over to the
 * next stage, which keeps the completion to a single run. Callbacks may arrive on other threads,
 * so the steps that ask for screens or captures go back through the main queue first. The set of
 * processes that have answered is the only state kept between reads.
 */
#include "speech/ScreenValueReader.hpp"

#include <memory>
#include <utility>
#include <variant>

#include "geometry/DesktopCoords.hpp"
#include "platform/AccessibleElementReader.hpp"
#include "platform/CaptureService.hpp"
#include "platform/DesktopAccessibility.hpp"
#include "platform/DesktopApplications.hpp"
#include "platform/DesktopScreens.hpp"
#include "platform/MainQueue.hpp"
#include "platform/Platform.hpp"
#include "platform/TextRecognizer.hpp"
#include "speech/OcrCapturePlan.hpp"
#include "speech/RecognizedText.hpp"
#include "speech/ValueWithUnit.hpp"
#include "stage/StageCapturePlan.hpp"

namespace vistrel {

namespace {

// The completion's one run, on the main queue, from whichever thread has the answer.
void finish(const std::shared_ptr<ControlValueReader::Completion>& completion, std::optional<std::string> value) {
    MainQueue* queue = Platform::current().mainQueue;
    // With no main queue installed the completion runs at once, on the calling thread, so the
    // caller still gets its answer.
    if (!queue) {
        (*completion)(std::move(value));
        return;
    }
    queue->async([completion, value = std::move(value)] { (*completion)(value); });
}

// The one screen of the content that holds the point; none off every screen.
std::optional<ShareableContent::Display> displayHolding(const ShareableContent& content, Point pointGlobal) {
    const DesktopScreens* screens = Platform::current().screens;
    if (!screens) return std::nullopt;
    const std::optional<ScreenInfo> screen = DesktopCoords::screenContaining(pointGlobal, *screens);
    // A point that no screen contains is tried against the main display. valueConfiguration then
    // gives none unless the value region around the point still overlaps that display.
    const std::uint32_t displayID = screen ? DesktopCoords::displayID(*screen, *screens) : screens->mainDisplayID();
    return StageCapturePlan::chooseDisplay(content, displayID);
}

void recognizeValue(SharedPixelBuffer image, std::shared_ptr<ControlValueReader::Completion> completion) {
    TextRecognizer* recognizer = Platform::current().textRecognizer;
    // A null image also stands for a failed capture, so both end here with no value.
    if (!recognizer || !image || image->isEmpty()) {
        finish(completion, std::nullopt);
        return;
    }
    recognizer->recognizeLines(std::move(image), [completion](std::optional<std::vector<RecognizedLine>> lines) {
        if (!lines) {
            finish(completion, std::nullopt);
            return;
        }
        std::string text;
        // The line break keeps the end of one line apart from the start of the next: "12" and "40
        // Hz" are searched as "12" and "40 Hz" on separate lines, not as "1240 Hz".
        for (const std::string& line : RecognizedText::spokenLines(*lines)) text += line + "\n";
        finish(completion, ValueWithUnit::find(text));
    });
}

// Main thread: the still image of the value region, handed to recognition
// from the capture's own thread.
void captureAround(Point pointGlobal, const std::optional<ShareableContent>& content,
                   const std::shared_ptr<ControlValueReader::Completion>& completion) {
    const Platform& platform = Platform::current();
    const std::optional<ShareableContent::Display> display =
        content ? displayHolding(*content, pointGlobal) : std::nullopt;
    const std::optional<CaptureStreamConfiguration> configuration =
        display ? OcrCapturePlan::valueConfiguration(pointGlobal, *display) : std::nullopt;
    // A configuration exists only when both the content and the display do, so past this check
    // both can be dereferenced.
    if (!configuration || !platform.capture) {
        finish(completion, std::nullopt);
        return;
    }
    const std::int32_t ownPID = platform.applications ? platform.applications->ownPID() : 0;
    const CaptureContentFilter filter = StageCapturePlan::makeContentFilter(*content, *display, ownPID);
    platform.capture->captureImage(filter, *configuration,
                                   [completion](SharedPixelBuffer image, std::optional<CaptureError> error) {
                                       // A reported error discards the image even if one came with
                                       // it.
                                       recognizeValue(error ? nullptr : std::move(image), completion);
                                   });
}

}  // namespace

void ScreenValueReader::readValueAt(Point pointGlobal, std::int32_t pid, Completion completion) {
    auto shared = std::make_shared<Completion>(std::move(completion));
    const Platform& platform = Platform::current();
    AccessibleElementReader* elements = platform.accessibleElements;
    if (!elements || !platform.accessibility || !platform.accessibility->isProcessTrusted()) {
        readByRecognition(pointGlobal, std::move(*shared));
        return;
    }
    // A pid of 0 or below becomes no owner; such a read neither consults answeringPIDs_ nor adds
    // to it.
    const std::optional<std::int32_t> owner = pid > 0 ? std::optional<std::int32_t>(pid) : std::nullopt;
    // Looked up here, on the main thread, and passed on as a plain bool, so that the callback
    // below need not touch the set from another thread.
    const bool answeredBefore = owner && answeringPIDs_.contains(*owner);
    // Noted on the main thread, before the value is handed on.
    auto noted = std::make_shared<Completion>([this, owner, shared](std::optional<std::string> value) {
        if (owner) answeringPIDs_.insert(*owner);
        (*shared)(std::move(value));
    });
    elements->readAttributesOfElementAt(
        pointGlobal, owner,
        [pointGlobal, shared, noted, answeredBefore](std::optional<AccessibleAttributes> attributes) {
            if (attributes) {
                // Only a number is taken from the element. Attributes whose value is of another
                // type fall through to recognition, even for a process that has answered before,
                // since answeredBefore counts only when no attributes came back at all.
                if (const double* number = std::get_if<double>(&attributes->value)) {
                    // This is the one path that finishes through the noting wrapper; a value found
                    // by recognition must not mark the process as answering.
                    finish(noted, ValueWithUnit::spokenNumber(*number));
                    return;
                }
            } else if (answeredBefore) {
                finish(shared, std::nullopt);
                return;
            }
            // The capture is asked for from the main thread, as every other one is.
            MainQueue* queue = Platform::current().mainQueue;
            if (!queue) {
                finish(shared, std::nullopt);
                return;
            }
            // Moving the completion out leaves the shared one empty, which is fine only because
            // nothing on this path uses it again.
            queue->async([pointGlobal, shared] { readByRecognition(pointGlobal, std::move(*shared)); });
        });
}

void ScreenValueReader::readByRecognition(Point pointGlobal, Completion completion) {
    // Wrapped again because the callbacks below each need to hold the same completion by copy.
    auto shared = std::make_shared<Completion>(std::move(completion));
    CaptureService* capture = Platform::current().capture;
    if (!capture) {
        finish(shared, std::nullopt);
        return;
    }
    capture->queryShareableContent(
        DesktopWindowsListed::yes, OffScreenWindowsListed::no,
        [pointGlobal, shared](std::optional<ShareableContent> content) {
            // The screens are asked on the main thread; the answer may come on another.
            MainQueue* queue = Platform::current().mainQueue;
            if (!queue) {
                finish(shared, std::nullopt);
                return;
            }
            // Content that is absent is passed on as it is; captureAround finishes with no value
            // for it.
            queue->async([pointGlobal, shared, content = std::move(content)] {
                captureAround(pointGlobal, content, shared);
            });
        });
}

}  // namespace vistrel

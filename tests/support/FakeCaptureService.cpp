/*
 * Plays the capture service on behalf of a test, which decides when and with what each request is
 * answered. Content queries queue up in pending_ until answerContentQuery releases them oldest
 * first, while still images are answered before captureImage returns. Streams are handed to the
 * caller and also kept in streams_, so the test can drive and check them later.
 */
#include "FakeCaptureService.hpp"

#include <utility>

namespace vistrel::testing {

void FakeCaptureService::queryShareableContent(DesktopWindowsListed desktopWindows,
                                               OffScreenWindowsListed offScreenWindows, ContentCompletion completion) {
    log_.requireMainThread(mainQueue_, "CaptureService::queryShareableContent");
    std::lock_guard lock(mutex_);
    lastExcludeDesktop_ = desktopWindows == DesktopWindowsListed::no;
    lastOnScreenOnly_ = offScreenWindows == OffScreenWindowsListed::no;
    pending_.push_back(std::move(completion));
}

std::shared_ptr<CaptureStream> FakeCaptureService::createStream(const CaptureContentFilter& filter,
                                                                const CaptureStreamConfiguration& configuration,
                                                                CaptureStreamObserver& observer) {
    log_.requireMainThread(mainQueue_, "CaptureService::createStream");
    auto stream = std::make_shared<FakeCaptureStream>(mainQueue_, log_, filter, configuration, observer);
    std::lock_guard lock(mutex_);
    // The exchange empties the stored error as it is used, so one failNextAddOutput call affects
    // one stream and later streams accept their output again.
    if (nextAddOutputError_) stream->failAddingOutput(*std::exchange(nextAddOutputError_, std::nullopt));
    streams_.push_back(stream);
    return stream;
}

void FakeCaptureService::captureImage(const CaptureContentFilter& filter,
                                      const CaptureStreamConfiguration& configuration, ImageCompletion completion) {
    log_.requireMainThread(mainQueue_, "CaptureService::captureImage");
    lastStillConfiguration_ = configuration;
    lastStillFilter_ = filter;
    if (stillImage_) {
        completion(stillImage_, std::nullopt);
    } else {
        completion(nullptr, CaptureError{"no still image"});
    }
}

bool FakeCaptureService::answerContentQuery(std::optional<ShareableContent> content) {
    ContentCompletion completion;
    {
        std::lock_guard lock(mutex_);
        if (pending_.empty()) return false;
        completion = std::move(pending_.front());
        pending_.pop_front();
    }
    // Runs after the lock is released, because the completion may issue a new query, which locks
    // the same non-recursive mutex.
    completion(std::move(content));
    return true;
}

std::size_t FakeCaptureService::pendingQueries() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
}

std::vector<std::shared_ptr<FakeCaptureStream>> FakeCaptureService::streams() const {
    std::lock_guard lock(mutex_);
    return streams_;
}

std::shared_ptr<FakeCaptureStream> FakeCaptureService::lastStream() const {
    std::lock_guard lock(mutex_);
    return streams_.empty() ? nullptr : streams_.back();
}

void FakeCaptureService::verifyStreamsStopped() {
    // Walks a copy of the list. Running here means that the start completed without error and
    // neither a stop nor a failure followed.
    for (const auto& stream : streams()) {
        if (stream->isRunning()) log_.record("a capture stream was left running");
    }
}

}  // namespace vistrel::testing

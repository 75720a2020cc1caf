/*
 * Models the life of a capture stream as a few flags behind one mutex, with the test supplying the
 * events a platform would. A start request merely stores its completion; completeStart then marks
 * the stream running, and from there deliver passes frames to the output through the sample queue.
 * A stop or a failure ends that. Callbacks to the code under test are made without the mutex held,
 * so they may query the stream.
 */
#include "FakeCaptureStream.hpp"

#include <thread>

#include "platform/SerialQueue.hpp"

namespace vistrel::testing {

FakeCaptureStream::FakeCaptureStream(const MainQueue& mainQueue, ContractLog& log, CaptureContentFilter filter,
                                     CaptureStreamConfiguration configuration, CaptureStreamObserver& observer)
    : mainQueue_(mainQueue),
      log_(log),
      filter_(std::move(filter)),
      configuration_(std::move(configuration)),
      delegate_(observer) {}

std::optional<CaptureError> FakeCaptureStream::addScreenOutput(CaptureStreamObserver& observer,
                                                               SerialQueue& sampleQueue) {
    log_.requireMainThread(mainQueue_, "CaptureStream::addScreenOutput");
    std::lock_guard lock(mutex_);
    if (output_) log_.record("CaptureStream::addScreenOutput called twice");
    // A refusal returns before output_ is set, so deliver keeps returning false even if the stream
    // is started.
    if (addOutputError_) return addOutputError_;
    output_ = &observer;
    sampleQueue_ = &sampleQueue;
    return std::nullopt;
}

void FakeCaptureStream::startCapture(Completion completion) {
    log_.requireMainThread(mainQueue_, "CaptureStream::startCapture");
    std::lock_guard lock(mutex_);
    if (startRequested_) log_.record("CaptureStream::startCapture called twice");
    if (stopCount_ > 0) log_.record("CaptureStream::startCapture after stopCapture");
    startRequested_ = true;
    startCompletion_ = std::move(completion);
}

void FakeCaptureStream::stopCapture(Completion completion) {
    log_.requireMainThread(mainQueue_, "CaptureStream::stopCapture");
    {
        std::lock_guard lock(mutex_);
        if (++stopCount_ > 1) log_.record("CaptureStream::stopCapture called twice (double stop)");
        running_ = false;
    }
    if (completion) completion(std::nullopt);
}

void FakeCaptureStream::completeStart(std::optional<CaptureError> error) {
    Completion completion;
    {
        std::lock_guard lock(mutex_);
        completion = std::move(startCompletion_);
        // A moved-from callback has no guaranteed state; clearing it keeps a second completeStart
        // from running it again.
        startCompletion_ = nullptr;
        // A stop that came before the start finished wins: the completion still runs, but the
        // stream never becomes running.
        if (!error && stopCount_ == 0) running_ = true;
    }
    if (completion) completion(std::move(error));
}

bool FakeCaptureStream::deliver(const CaptureFrame& frame) {
    std::lock_guard lock(mutex_);
    if (!running_ || !output_ || !sampleQueue_) return false;
    // The stream stays alive while the sample is queued, as a platform stream
    // retains itself while delivering.
    sampleQueue_->async([self = shared_from_this(), output = output_, frame] {
        output->streamDidOutputFrame(*self, frame);
    });
    return true;
}

void FakeCaptureStream::failWithError(const std::string& description) {
    {
        std::lock_guard lock(mutex_);
        running_ = false;
        failed_ = true;
    }
    // Joining means the observer has returned before this method does, so the test can check the
    // outcome at once. The observer must not wait for the calling thread, which is blocked here.
    std::thread platformThread([this, description] { delegate_.streamDidStopWithError(*this, {description}); });
    platformThread.join();
}

bool FakeCaptureStream::startRequested() const {
    std::lock_guard lock(mutex_);
    return startRequested_;
}

bool FakeCaptureStream::isRunning() const {
    std::lock_guard lock(mutex_);
    return running_;
}

int FakeCaptureStream::stopCount() const {
    std::lock_guard lock(mutex_);
    return stopCount_;
}

}  // namespace vistrel::testing

#pragma once

#include <functional>
#include <mutex>
#include <optional>

#include "ContractLog.hpp"
#include "platform/CaptureStream.hpp"
#include "platform/CaptureStreamConfiguration.hpp"
#include "platform/CaptureStreamObserver.hpp"

namespace vistrel::testing {

// A capture stream the test drives: it finishes starting when told, and
// delivers the frames it is handed on the sample queue it was given.
// Contract checks: main thread only, one output, one start, at most one stop,
// and nothing delivered after the stop.
class FakeCaptureStream final : public CaptureStream, public std::enable_shared_from_this<FakeCaptureStream> {
public:
    FakeCaptureStream(const MainQueue& mainQueue, ContractLog& log, CaptureContentFilter filter,
                      CaptureStreamConfiguration configuration, CaptureStreamObserver& observer);

    std::optional<CaptureError> addScreenOutput(CaptureStreamObserver& observer, SerialQueue& sampleQueue) override;
    void startCapture(Completion completion) override;
    void stopCapture(Completion completion) override;

    // Test controls.
    void failAddingOutput(CaptureError error) { addOutputError_ = std::move(error); }
    // Runs the pending start completion (on the calling thread).
    void completeStart(std::optional<CaptureError> error = std::nullopt);
    // Hands the frame to the output's queue. False (nothing delivered) unless running.
    bool deliver(const CaptureFrame& frame);
    // The stream dies: the observer hears it on another thread.
    void failWithError(const std::string& description);

    const CaptureContentFilter& filter() const { return filter_; }
    const CaptureStreamConfiguration& configuration() const { return configuration_; }
    bool startRequested() const;
    bool isRunning() const;
    int stopCount() const;

private:
    const MainQueue& mainQueue_;
    ContractLog& log_;
    const CaptureContentFilter filter_;
    const CaptureStreamConfiguration configuration_;
    CaptureStreamObserver& delegate_;

    mutable std::mutex mutex_;
    CaptureStreamObserver* output_ = nullptr;
    SerialQueue* sampleQueue_ = nullptr;
    std::optional<CaptureError> addOutputError_;
    Completion startCompletion_;
    bool startRequested_ = false;
    bool running_ = false;
    bool failed_ = false;
    int stopCount_ = 0;
};

}  // namespace vistrel::testing

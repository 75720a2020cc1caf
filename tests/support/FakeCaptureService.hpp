#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "ContractLog.hpp"
#include "FakeCaptureStream.hpp"
#include "platform/CaptureService.hpp"

namespace vistrel::testing {

// A capture service whose content queries wait until the test answers them,
// and which keeps every stream it made for inspection. Contract checks: main
// thread only; verifyStreamsStopped() flags a stream left running.
class FakeCaptureService final : public CaptureService {
public:
    FakeCaptureService(const MainQueue& mainQueue, ContractLog& log) : mainQueue_(mainQueue), log_(log) {}

    void queryShareableContent(DesktopWindowsListed desktopWindows, OffScreenWindowsListed offScreenWindows,
                               ContentCompletion completion) override;
    std::shared_ptr<CaptureStream> createStream(const CaptureContentFilter& filter,
                                                const CaptureStreamConfiguration& configuration,
                                                CaptureStreamObserver& observer) override;
    // Answers at once with the image set by setStillImage (or a "no image" error).
    void captureImage(const CaptureContentFilter& filter, const CaptureStreamConfiguration& configuration,
                      ImageCompletion completion) override;

    // Answers the oldest pending query (on the calling thread). False when none waits.
    bool answerContentQuery(std::optional<ShareableContent> content);
    std::size_t pendingQueries() const;
    // What captureImage hands out; empty means it fails.
    void setStillImage(SharedPixelBuffer image) { stillImage_ = std::move(image); }
    // The configuration of the last captureImage call.
    std::optional<CaptureStreamConfiguration> lastStillConfiguration() const { return lastStillConfiguration_; }
    // The content filter of the last captureImage call.
    std::optional<CaptureContentFilter> lastStillFilter() const { return lastStillFilter_; }
    // The next stream made refuses its output with this error.
    void failNextAddOutput(CaptureError error) { nextAddOutputError_ = std::move(error); }
    // The arguments of the last query.
    bool lastExcludedDesktopWindows() const { return lastExcludeDesktop_; }
    bool lastOnScreenOnly() const { return lastOnScreenOnly_; }

    std::vector<std::shared_ptr<FakeCaptureStream>> streams() const;
    std::shared_ptr<FakeCaptureStream> lastStream() const;
    // Records a violation for every stream that was started and never stopped.
    void verifyStreamsStopped();

private:
    const MainQueue& mainQueue_;
    ContractLog& log_;
    mutable std::mutex mutex_;
    std::deque<ContentCompletion> pending_;
    std::vector<std::shared_ptr<FakeCaptureStream>> streams_;
    std::optional<CaptureError> nextAddOutputError_;
    SharedPixelBuffer stillImage_;
    std::optional<CaptureStreamConfiguration> lastStillConfiguration_;
    std::optional<CaptureContentFilter> lastStillFilter_;
    bool lastExcludeDesktop_ = true;
    bool lastOnScreenOnly_ = false;
};

}  // namespace vistrel::testing

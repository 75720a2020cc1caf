#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/CaptureError.hpp"
#include "platform/CaptureStreamConfiguration.hpp"
#include "platform/PixelBuffer.hpp"
#include "platform/ShareableContent.hpp"
#include "platform/DesktopWindowsListed.hpp"
#include "platform/OffScreenWindowsListed.hpp"

namespace vistrel {

class CaptureStream;
class CaptureStreamObserver;

// The screen-capture service. On X11 it composes the top-level windows that
// meet the source rectangle, leaving out the windows of excluded applications,
// and delivers a frame only when something changed.
class CaptureService {
public:
    using ContentCompletion = std::function<void(std::optional<ShareableContent> content)>;
    // Either the image or the reason there is none.
    using ImageCompletion = std::function<void(SharedPixelBuffer image, std::optional<CaptureError> error)>;

    virtual ~CaptureService() = default;

    // Main thread. Asks what can be captured; the completion runs once, on any
    // thread, with nothing when the question cannot be answered (capture not
    // permitted or not available).
    virtual void queryShareableContent(DesktopWindowsListed desktopWindows, OffScreenWindowsListed offScreenWindows,
                                       ContentCompletion completion) = 0;
    // Main thread. A new, stopped stream. The observer receives the stream's
    // failure; its samples go where CaptureStream::addScreenOutput says.
    virtual std::shared_ptr<CaptureStream> createStream(const CaptureContentFilter& filter,
                                                        const CaptureStreamConfiguration& configuration,
                                                        CaptureStreamObserver& observer) = 0;
    // Main thread. One still image of configuration.sourceRect on the filter's
    // display, scaled to the configuration's pixel size, with the same
    // exclusions as a stream. The completion runs once, on any thread.
    virtual void captureImage(const CaptureContentFilter& filter,
                              const CaptureStreamConfiguration& configuration, ImageCompletion completion) = 0;
};

}  // namespace vistrel

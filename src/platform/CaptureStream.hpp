#pragma once

#include <functional>
#include <optional>

#include "platform/CaptureError.hpp"

namespace vistrel {

class CaptureStreamObserver;
class SerialQueue;

// One capture stream, created stopped. Every method is called on the main
// thread. The observer and the queue must outlive the stream's last delivery,
// which comes before stopCapture returns or with the stream's own failure.
class CaptureStream {
public:
    using Completion = std::function<void(std::optional<CaptureError> error)>;

    virtual ~CaptureStream() = default;

    // Routes screen samples to observer.streamDidOutputFrame on sampleQueue.
    // At most once per stream. The error when the output cannot be added.
    virtual std::optional<CaptureError> addScreenOutput(CaptureStreamObserver& observer,
                                                        SerialQueue& sampleQueue) = 0;
    // Starts delivering. The completion runs once, on any thread, with the
    // error when the capture could not start (no permission, display gone).
    virtual void startCapture(Completion completion) = 0;
    // Stops delivering: no sample is handed to the observer after this call
    // returns. At most once per stream; the completion runs once, on any
    // thread, and its error is only informative.
    virtual void stopCapture(Completion completion) = 0;
};

}  // namespace vistrel

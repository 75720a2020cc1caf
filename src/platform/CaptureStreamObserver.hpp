#pragma once

#include "platform/CaptureError.hpp"
#include "platform/CaptureFrame.hpp"

namespace vistrel {

class CaptureStream;

// The receiver of a stream's samples and of its failure.
class CaptureStreamObserver {
public:
    virtual ~CaptureStreamObserver() = default;

    // Called on the sample-handler queue given to CaptureStream::addScreenOutput,
    // one sample at a time. Never called after the stream was told to stop.
    virtual void streamDidOutputFrame(CaptureStream& stream, const CaptureFrame& frame) = 0;
    // The stream stopped by itself. Called once, on a thread of the platform
    // (never the caller of stopCapture), and not after the stream was told to stop.
    virtual void streamDidStopWithError(CaptureStream& stream, const CaptureError& error) = 0;
};

}  // namespace vistrel

#pragma once

#include "platform/CaptureError.hpp"
#include "platform/CaptureFrame.hpp"
#include "geometry/Rect.hpp"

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
    // Where the top-level of the followed window stands, with the dialogs it
    // has open, in global top-left points: once when the stream starts, and
    // again each time the window is moved or resized or a dialog of it is
    // shown or closed. Only streams that follow a window call it, on a
    // thread of the platform, never after the stream was told to stop.
    virtual void streamSourceDidMove(CaptureStream& stream, const Rect& topLevelGlobal) {
        (void)stream;
        (void)topLevelGlobal;
    }
};

}  // namespace vistrel

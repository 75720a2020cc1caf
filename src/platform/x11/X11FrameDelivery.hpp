#pragma once

#include <memory>
#include <mutex>

#include "platform/CaptureError.hpp"
#include "geometry/Rect.hpp"
#include "platform/CaptureFrame.hpp"
#include "platform/PixelBuffer.hpp"

namespace vistrel {
class CaptureStream;
class CaptureStreamObserver;
class SerialQueue;
}  // namespace vistrel

namespace vistrel::x11 {

// The hand-over of a capture stream's frames to its sample queue, newest
// only: a frame that was not yet handed out when a newer one arrives is
// dropped. Closing is final: once close() returns, no callback of the
// observer is running or will start. Shared with the queued tasks, so it
// outlives the stream when a task is still waiting.
class X11FrameDelivery {
public:
    X11FrameDelivery(CaptureStream& stream, CaptureStreamObserver& delegate) : stream_(stream), delegate_(delegate) {}

    // Main thread, before capture starts.
    void setOutput(CaptureStreamObserver& observer, SerialQueue& queue);
    bool hasOutput() const;

    // Capture thread: offers the newest frame (complete, screen).
    void publish(const std::shared_ptr<X11FrameDelivery>& self, SharedPixelBuffer frame);
    // Capture thread: offers the newest frame, which has pixels, a surface or both.
    void publish(const std::shared_ptr<X11FrameDelivery>& self, CaptureFrame frame);
    // Capture thread: the stream ended by itself. Tells the delegate once,
    // unless the stream was told to stop first.
    void fail(const CaptureError& error);
    // Capture thread: the followed window's top-level stands somewhere new
    // (global top-left points). Tells the delegate unless the stream was told
    // to stop.
    void sourceMoved(const Rect& topLevelGlobal);
    // Main thread: no callback after this returns. Waits for one in progress.
    void close();

private:
    void deliverPending();

    CaptureStream& stream_;
    CaptureStreamObserver& delegate_;

    mutable std::mutex slotMutex_;
    CaptureStreamObserver* output_ = nullptr;
    SerialQueue* queue_ = nullptr;
    std::optional<CaptureFrame> pending_;
    bool taskQueued_ = false;

    // Held through every callback, so close() can wait for the one running.
    std::mutex gateMutex_;
    bool open_ = true;
};

}  // namespace vistrel::x11

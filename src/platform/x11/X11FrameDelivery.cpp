/*
 * Passes frames from the capture thread to the sample queue through a single slot that holds the
 * newest one. slotMutex_ guards the slot and its queue, while gateMutex_ is held during callbacks
 * and guards open_. The two are never held together, so a slow observer does not block publish().
 */
#include "x11/X11FrameDelivery.hpp"

#include <utility>

#include "platform/CaptureFrame.hpp"
#include "platform/CaptureStreamObserver.hpp"
#include "platform/SerialQueue.hpp"

namespace vistrel::x11 {

void X11FrameDelivery::setOutput(CaptureStreamObserver& observer, SerialQueue& queue) {
    std::lock_guard lock(slotMutex_);
    output_ = &observer;
    queue_ = &queue;
}

bool X11FrameDelivery::hasOutput() const {
    std::lock_guard lock(slotMutex_);
    return output_ != nullptr;
}

void X11FrameDelivery::publish(const std::shared_ptr<X11FrameDelivery>& self, SharedPixelBuffer frame) {
    CaptureFrame sample;
    sample.buffer = std::move(frame);
    publish(self, std::move(sample));
}

// If frames 1, 2 and 3 arrive before the task runs, the first queues it, the others only replace
// the slot, and the observer gets 3.
void X11FrameDelivery::publish(const std::shared_ptr<X11FrameDelivery>& self, CaptureFrame frame) {
    SerialQueue* queue = nullptr;
    {
        std::lock_guard lock(slotMutex_);
        if (!queue_) return;
        pending_ = std::move(frame);  // an older frame still waiting is dropped here
        if (taskQueued_) return;
        taskQueued_ = true;
        queue = queue_;
    }
    queue->async([self] { self->deliverPending(); });
}

void X11FrameDelivery::deliverPending() {
    std::optional<CaptureFrame> pending;
    CaptureStreamObserver* output = nullptr;
    {
        std::lock_guard lock(slotMutex_);
        // Cleared under the same lock that empties the slot, so a frame published from here on
        // queues a new task.
        taskQueued_ = false;
        pending = std::exchange(pending_, std::nullopt);
        output = output_;
    }
    if (!pending || (!pending->buffer && !pending->surface) || !output) return;
    CaptureFrame& frame = *pending;
    frame.type = CaptureOutputType::screen;
    frame.status = CaptureFrameStatus::complete;
    std::lock_guard gate(gateMutex_);
    if (!open_) return;
    output->streamDidOutputFrame(stream_, frame);
}

// Shutting the gate first makes this the last callback. Callbacks run with the gate held, so none
// may call close() itself.
void X11FrameDelivery::fail(const CaptureError& error) {
    std::lock_guard gate(gateMutex_);
    if (!open_) return;
    open_ = false;
    delegate_.streamDidStopWithError(stream_, error);
}

void X11FrameDelivery::sourceMoved(const Rect& topLevelGlobal) {
    std::lock_guard gate(gateMutex_);
    if (!open_) return;
    delegate_.streamSourceDidMove(stream_, topLevelGlobal);
}

void X11FrameDelivery::close() {
    {
        std::lock_guard gate(gateMutex_);
        open_ = false;
    }
    // A task still queued finds the slot empty and returns.
    std::lock_guard lock(slotMutex_);
    pending_.reset();
}

}  // namespace vistrel::x11

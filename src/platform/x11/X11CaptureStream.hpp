#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "x11/ThreadWake.hpp"
#include "platform/CaptureStream.hpp"
#include "platform/CaptureStreamConfiguration.hpp"
#include "x11/X11CaptureScene.hpp"

namespace vistrel::x11 {

class X11FrameDelivery;
class XConnection;

// A capture stream on X11: one rectangle of one display, without the
// excluded applications' windows and without any window carrying the
// no-capture property. It runs on a thread and an X connection of its own.
// A frame (status complete) is delivered only when the picture changed, at
// most once per minimum frame interval, newest only. Every frame names the
// scene's capture surface; it carries pixels until a drawer that binds the
// surface says it wants none, and again from the moment one wants them
// (X11CaptureScene::renderFrame).
//
// In window mode (the source rectangle is less than the whole display) the
// stream follows the top-level that covered the rectangle's centre when it
// started; when that window is unmapped or destroyed the source is lost and
// the stream stops with an error. Capturing the whole display never stops
// for that reason.
class X11CaptureStream final : public CaptureStream {
public:
    X11CaptureStream(std::string displayName, CaptureContentFilter filter, CaptureStreamConfiguration configuration,
                     CaptureStreamObserver& delegate);
    // Stops capturing if still running; the same guarantees as stopCapture.
    ~X11CaptureStream() override;
    X11CaptureStream(const X11CaptureStream&) = delete;
    X11CaptureStream& operator=(const X11CaptureStream&) = delete;

    std::optional<CaptureError> addScreenOutput(CaptureStreamObserver& observer, SerialQueue& sampleQueue) override;
    void startCapture(Completion completion) override;
    // Joins the capture thread: every X resource of the stream (redirections,
    // damage objects, pixmaps, shared memory, the connection) is gone when it returns.
    void stopCapture(Completion completion) override;

    // The capture scene's options for a filter and configuration: the
    // display-local source rectangle becomes root pixels, and a rectangle
    // that covers the whole display selects whole-display mode.
    static X11CaptureScene::Options sceneOptionsFor(const CaptureContentFilter& filter,
                                                    const CaptureStreamConfiguration& configuration);

private:
    enum class State { created, running, stopped };

    void run(std::unique_ptr<XConnection> connection, Completion completion);
    void shutDown();
    double minimumFrameInterval() const;

    const std::string displayName_;
    const CaptureContentFilter filter_;
    const CaptureStreamConfiguration configuration_;
    std::shared_ptr<X11FrameDelivery> delivery_;
    State state_ = State::created;  // main thread only
    bool outputAdded_ = false;      // main thread only
    ThreadWake wake_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace vistrel::x11

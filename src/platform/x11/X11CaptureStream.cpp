/*
 * Runs one capture on a thread with its own X connection and turns scene changes into paced
 * frames. startCapture opens the connection and hands it to run, which builds the scene, then
 * loops: handle events, check for reasons to end, render if the pacer allows, and sleep in ppoll.
 * Frames, source moves and errors leave through the shared delivery object, which is closed first
 * on shutdown. The output must be added before the start, and a stream starts at most once. The
 * calling thread and the capture thread meet through the stopping flag, the wake and the join.
 */
#include "x11/X11CaptureStream.hpp"

#include <chrono>
#include <cmath>
#include <cstdlib>

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include "platform/CaptureStreamObserver.hpp"
#include "platform/FramePacer.hpp"
#include "x11/X11FrameDelivery.hpp"
#include "x11/XConnection.hpp"
#include "x11/XReply.hpp"

namespace vistrel::x11 {

namespace {

using Clock = std::chrono::steady_clock;

// The captured rectangle in root pixels: every pixel the source rectangle touches.
PixelBox rootBoxOf(const Rect& display, const Rect& source) {
    // The width is taken from the rounded edges, not from the rounded source width. With the
    // display at x 1920, source x 10.5 and width 100, the edges 1930.5 and 2030.5 become 1930 and
    // 2031, so 101 columns; rounding the width alone would lose the last one.
    const double left = display.minX() + source.minX(), top = display.minY() + source.minY();
    const int x = static_cast<int>(std::floor(left)), y = static_cast<int>(std::floor(top));
    return {x, y, static_cast<int>(std::ceil(left + source.width())) - x,
            static_cast<int>(std::ceil(top + source.height())) - y};
}

}  // namespace

X11CaptureStream::X11CaptureStream(std::string displayName, CaptureContentFilter filter,
                                   CaptureStreamConfiguration configuration, CaptureStreamObserver& delegate)
    : displayName_(std::move(displayName)),
      filter_(std::move(filter)),
      configuration_(std::move(configuration)),
      delivery_(std::make_shared<X11FrameDelivery>(*this, delegate)) {}

X11CaptureStream::~X11CaptureStream() { shutDown(); }

X11CaptureScene::Options X11CaptureStream::sceneOptionsFor(const CaptureContentFilter& filter,
                                                           const CaptureStreamConfiguration& configuration) {
    X11CaptureScene::Options options;
    const Rect& display = filter.display.frame;
    options.rootRect = rootBoxOf(display, configuration.sourceRect);
    options.pixelWidth = configuration.pixelWidth;
    options.pixelHeight = configuration.pixelHeight;
    for (const auto& app : filter.excludedApplications) options.excludedPIDs.push_back(app.pid);
    options.followedWindow = filter.followedWindow;
    return options;
}

double X11CaptureStream::minimumFrameInterval() const {
    // A zero or negative value or timescale means no minimum interval, which also avoids dividing
    // by zero. A value of 1 with timescale 60 gives about 0.0167 seconds.
    if (configuration_.minimumFrameIntervalTimescale <= 0 || configuration_.minimumFrameIntervalValue <= 0) return 0.0;
    return static_cast<double>(configuration_.minimumFrameIntervalValue) /
           static_cast<double>(configuration_.minimumFrameIntervalTimescale);
}

std::optional<CaptureError> X11CaptureStream::addScreenOutput(CaptureStreamObserver& observer,
                                                              SerialQueue& sampleQueue) {
    // One output, set before the capture thread exists, so setOutput cannot run while that thread
    // is publishing.
    if (outputAdded_) return CaptureError{"the stream already has a screen output"};
    if (state_ != State::created) return CaptureError{"the stream has already started"};
    outputAdded_ = true;
    delivery_->setOutput(observer, sampleQueue);
    return std::nullopt;
}

void X11CaptureStream::startCapture(Completion completion) {
    if (state_ != State::created) {
        if (completion) completion(CaptureError{"the stream was already started"});
        return;
    }
    state_ = State::running;
    auto connection = XConnection::open(displayName_);
    // Made before the thread starts, because run polls its descriptor. A failure here or in
    // opening the connection leaves the state stopped, so this stream cannot be started again.
    wake_ = ThreadWake();
    if (!connection || !wake_) {
        state_ = State::stopped;
        if (completion) completion(CaptureError{"the X display " + displayName_ + " cannot be reached"});
        return;
    }
    thread_ = std::thread([this, connection = std::move(connection), completion = std::move(completion)]() mutable {
        run(std::move(connection), std::move(completion));
    });
}

void X11CaptureStream::stopCapture(Completion completion) {
    // Also valid before a start, which it then rules out, and after the thread has ended by
    // itself, when it just joins it.
    shutDown();
    state_ = State::stopped;
    if (completion) completion(std::nullopt);
}

void X11CaptureStream::shutDown() {
    // The gate first: a frame already queued must not reach the observer
    // after this returns, even if the thread takes a moment to end.
    delivery_->close();
    // The flag ends the loop; the wake only gets the thread out of a ppoll that may have no
    // timeout. A second call finds nothing to join.
    stopping_.store(true);
    wake_.raise();
    if (thread_.joinable()) thread_.join();
}

void X11CaptureStream::run(std::unique_ptr<XConnection> connection, Completion completion) {
    pthread_setname_np(pthread_self(), "vistrel-capture");
    auto created = X11CaptureScene::create(*connection, sceneOptionsFor(filter_, configuration_));
    if (!created) {
        connection.reset();
        if (completion) completion(CaptureError{"the capture cannot start: " + created.error().message});
        return;
    }
    std::unique_ptr<X11CaptureScene> scene = std::move(created).value();
    connection->flush();
    if (completion) completion(std::nullopt);

    xcb_connection_t* c = connection->get();
    FramePacer pacer(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(minimumFrameInterval())));
    std::optional<CaptureError> failure;
    while (!stopping_.load()) {
        // Events that XCB has already read into its queue no longer make the socket readable, so
        // the queue is emptied before each sleep.
        while (xcb_generic_event_t* raw = xcb_poll_for_event(c)) {
            XReply<xcb_generic_event_t> event(raw);
            scene->handleEvent(*event);
        }
        // Checked after the loop above because xcb_poll_for_event returns null both for an empty
        // queue and for a broken connection.
        if (xcb_connection_has_error(c)) {
            failure = CaptureError{"the connection to the X server was lost"};
            break;
        }
        if (scene->sourceLost()) {
            failure = CaptureError{"the captured window was closed or hidden"};
            break;
        }
        if (scene->screenResized()) {
            failure = CaptureError{"the screen changed size"};
            break;
        }
        // Root pixels are global top-left points on X11.
        if (const auto box = scene->takeSourceBoxChange()) {
            delivery_->sourceMoved(Rect{double(box->x), double(box->y), double(box->width), double(box->height)});
        }
        std::optional<Clock::duration> wait;
        if (scene->hasChanges()) {
            const auto now = Clock::now();
            const auto earliest = pacer.earliestNext();
            if (now >= earliest) {
                if (std::optional<CaptureFrame> frame = scene->renderFrame()) {
                    // Paced by when the damage came (steady clock), so a
                    // slow frame does not push back the ones after it.
                    const std::int64_t changeTimeNs = frame->surface.changeTimeNs;
                    // The scene's time is monotonic nanoseconds, the same count steady_clock uses
                    // here. Zero means no damage was timed, and the current time is used instead.
                    const Clock::time_point damaged{std::chrono::nanoseconds(changeTimeNs)};
                    pacer.frameWent(changeTimeNs > 0 ? damaged : now);
                    delivery_->publish(delivery_, std::move(*frame));
                }
                continue;  // events may have queued up while the frame was read
            }
            wait = earliest - now;
        }
        // XCB buffers requests, so what is still unsent must go out before the thread sleeps.
        connection->flush();
        // The surface's descriptor wakes the thread when a reader wants pixels again.
        pollfd fds[3] = {{xcb_get_file_descriptor(c), POLLIN, 0},
                         {wake_.fd(), POLLIN, 0},
                         {scene->surface()->wakeFd(), POLLIN, 0}};
        timespec timeout{};
        // Without a wait the null timeout sleeps until a descriptor is ready; a wait of 1.5 s
        // becomes 1 s and 500000000 ns.
        if (wait) {
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(*wait).count();
            timeout.tv_sec = static_cast<time_t>(ns / 1000000000);
            timeout.tv_nsec = static_cast<long>(ns % 1000000000);
        }
        ::ppoll(fds, 3, wait ? &timeout : nullptr, nullptr);
        // Left undrained, this descriptor would stay readable and each later ppoll would return at
        // once.
        if (fds[2].revents & POLLIN) scene->surface()->drainWake();
    }
    // Every server resource goes before the delegate hears of the end, so a
    // new stream it starts finds the windows as they were.
    scene.reset();
    // The scene holds a reference to the connection, so it goes first.
    connection.reset();
    if (failure) delivery_->fail(*failure);
}

}  // namespace vistrel::x11

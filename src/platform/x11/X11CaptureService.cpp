/*
 * Lists what can be captured and takes still pictures of it. A content query works on the shared
 * connection and completes before it returns. A still image goes to a serial queue instead, where
 * each job opens a connection, composes one scene, tears both down and only then completes.
 * Streams are just constructed here and connect for themselves once started. Both the query and
 * the still image call their completion once on each path, with an empty result or an error on
 * failure.
 */
#include "x11/X11CaptureService.hpp"

#include <algorithm>
#include <chrono>

#include <poll.h>

#include "geometry/DesktopCoords.hpp"
#include "x11/X11Capabilities.hpp"
#include "x11/X11CaptureScene.hpp"
#include "x11/X11CaptureStream.hpp"
#include "x11/X11Screens.hpp"
#include "x11/X11TopLevelMarks.hpp"
#include "x11/XConnection.hpp"
#include "x11/XReply.hpp"

namespace vistrel::x11 {

namespace {

using Clock = std::chrono::steady_clock;

// Redirecting a covered window exposes the covered part, which its owner
// repaints a moment later. A still image waits for the repaints to settle
// (no event for a short while), but never long.
void waitForRepaints(const XConnection& connection, X11CaptureScene& scene) {
    constexpr auto kQuiet = std::chrono::milliseconds(40);
    constexpr auto kLongest = std::chrono::milliseconds(250);
    xcb_connection_t* c = connection.get();
    // Requests still in the output buffer have not reached the server, so the repaints they cause
    // could not begin during the wait.
    connection.flush();
    const auto start = Clock::now();
    auto lastActivity = start;
    for (;;) {
        const auto now = Clock::now();
        // With the last event at 30 ms the wait ends at about 70 ms; with an event every 20 ms the
        // quiet limit is never met and it ends at about 250 ms. A scene that sends no event costs
        // 40 ms.
        if (now - lastActivity >= kQuiet || now - start >= kLongest) return;
        // The test above leaves a positive remainder, but the cast to whole milliseconds cuts it
        // down: 0.4 ms would become a zero timeout and the loop would spin. The added millisecond
        // prevents that.
        const auto left = std::min(kQuiet - (now - lastActivity), kLongest - (now - start));
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&fd, 1, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()) + 1);
        bool any = false;
        while (xcb_generic_event_t* raw = xcb_poll_for_event(c)) {
            XReply<xcb_generic_event_t> event(raw);
            scene.handleEvent(*event);
            any = true;
        }
        if (any) lastActivity = Clock::now();
        // A broken connection delivers no further events, so the rest of the wait would gain
        // nothing.
        if (xcb_connection_has_error(c)) return;
    }
}

}  // namespace

X11CaptureService::X11CaptureService(std::string displayName, const XConnection& connection,
                                     const X11Capabilities& capabilities, const X11Screens& screens)
    : displayName_(std::move(displayName)), connection_(connection), capabilities_(capabilities), screens_(screens) {}

void X11CaptureService::queryShareableContent(DesktopWindowsListed desktopWindows,
                                              OffScreenWindowsListed offScreenWindows, ContentCompletion completion) {
    if (!capabilities_.canCapture()) {
        completion(std::nullopt);
        return;
    }
    ShareableContent content;
    const auto screens = screens_.screens();
    if (!screens.empty()) {
        // The first screen's height is the reference for converting every frame, so the order of
        // the list matters.
        const double primaryHeight = screens.front().frame.height();
        for (const auto& screen : screens) {
            content.displays.push_back({screen.displayNumber.value_or(screens_.mainDisplayID()),
                                        DesktopCoords::globalRectFromBottomLeft(screen.frame, primaryHeight)});
        }
    }

    xcb_connection_t* c = connection_.get();
    auto tree = fetchReply(c, xcb_query_tree_reply, xcb_query_tree(c, connection_.root()));
    if (!tree) {
        completion(std::nullopt);
        return;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    // All requests go out before the first reply is awaited, so the windows share roughly one
    // round trip instead of costing one each.
    for (int i = 0; i < count; ++i) cookies.push_back(xcb_get_window_attributes(c, children[i]));
    std::vector<xcb_window_t> topLevels;
    for (int i = 0; i < count; ++i) {
        auto attr = fetchReply(c, xcb_get_window_attributes_reply, cookies[static_cast<std::size_t>(i)]);
        // A window may be destroyed after the tree was read and then has no attributes; it is
        // skipped without failing the query. Input-only windows have no pixels to show.
        if (!attr || attr->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) continue;
        const bool onScreen = attr->map_state == XCB_MAP_STATE_VIEWABLE;
        if (offScreenWindows == OffScreenWindowsListed::no && !onScreen) continue;
        topLevels.push_back(children[i]);
    }
    // Topmost first, so an application is listed where its front window is.
    std::reverse(topLevels.begin(), topLevels.end());
    for (const auto& marks : X11TopLevelMarks::read(connection_, topLevels)) {
        if (!marks.pid || (desktopWindows == DesktopWindowsListed::no && marks.desktop)) continue;
        // One process can own several windows, and its first entry wins: pids 7, 9, 7 give the
        // list 7, 9 with the instance name of the first 7.
        const bool known = std::any_of(content.applications.begin(), content.applications.end(),
                                       [&](const auto& app) { return app.pid == *marks.pid; });
        if (!known) content.applications.push_back({*marks.pid, marks.instance});
    }
    completion(std::move(content));
}

std::shared_ptr<CaptureStream> X11CaptureService::createStream(const CaptureContentFilter& filter,
                                                               const CaptureStreamConfiguration& configuration,
                                                               CaptureStreamObserver& observer) {
    return std::make_shared<X11CaptureStream>(displayName_, filter, configuration, observer);
}

void X11CaptureService::captureImage(const CaptureContentFilter& filter, const CaptureStreamConfiguration& configuration,
                                     ImageCompletion completion) {
    if (!capabilities_.canCapture()) {
        completion(nullptr, CaptureError{"screen capture is not available on this display"});
        return;
    }
    // Worked out here because the job may run after the caller's filter and configuration are
    // gone. The job captures values only and does not touch this object.
    auto options = X11CaptureStream::sceneOptionsFor(filter, configuration);
    // A still image follows no window.
    options.followedWindow = XCB_WINDOW_NONE;
    stillImages_.async([displayName = displayName_, options, completion = std::move(completion)] {
        auto connection = XConnection::open(displayName);
        if (!connection) {
            completion(nullptr, CaptureError{"the X display " + displayName + " cannot be reached"});
            return;
        }
        auto created = X11CaptureScene::create(*connection, options);
        if (!created) {
            completion(nullptr, CaptureError{"the screenshot cannot be taken: " + created.error().message});
            return;
        }
        std::unique_ptr<X11CaptureScene> scene = std::move(created).value();
        if (scene->hasCoveredWindows()) waitForRepaints(*connection, *scene);
        SharedPixelBuffer image = scene->render();
        // The scene was built on the connection and has to go first. Both are gone before the
        // completion runs, however long that takes.
        scene.reset();
        connection.reset();
        if (!image) {
            completion(nullptr, CaptureError{"the screenshot could not be read back"});
            return;
        }
        completion(std::move(image), std::nullopt);
    });
}

}  // namespace vistrel::x11

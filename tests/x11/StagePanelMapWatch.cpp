/*
 * Asks the server for notice of windows mapped directly under the root, then picks out Vistrel's
 * own by their WM_CLASS property. The constructor selects the events, and waitForMap() drains and
 * filters them until one matches. A window mapped between the two calls still counts, because its
 * event waits in the connection's queue.
 */
#include "StagePanelMapWatch.hpp"

#include <chrono>
#include <cstring>

#include <poll.h>

#include "x11/VistrelWindowMarks.hpp"
#include "x11/XReply.hpp"

namespace vistrel::testing {

using x11::XError;
using x11::XReply;

StagePanelMapWatch::StagePanelMapWatch(const std::string& display) {
    connection_ = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(connection_)) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // The checked request waits for the server's verdict, so the events are already selected when
    // the constructor returns.
    XError error(
        xcb_request_check(connection_, xcb_change_window_attributes_checked(connection_, root_, XCB_CW_EVENT_MASK, &mask)));
    if (error) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
    }
}

StagePanelMapWatch::~StagePanelMapWatch() {
    if (connection_) xcb_disconnect(connection_);
}

bool StagePanelMapWatch::isVistrelPanel(xcb_window_t window) const {
    auto reply = x11::fetchReply(connection_, xcb_get_property_reply,
                                 xcb_get_property(connection_, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64));
    if (!reply) return false;
    const auto* value = static_cast<const char*>(xcb_get_property_value(reply.get()));
    const int length = xcb_get_property_value_length(reply.get());
    // The instance name with its terminating NUL, then the class name.
    constexpr auto size = sizeof kVistrelWmClassInstance;
    return length >= static_cast<int>(size) && std::memcmp(value, kVistrelWmClassInstance, size) == 0;
}

bool StagePanelMapWatch::waitForMap(double seconds) {
    if (!isReady()) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        // The queue is emptied before polling, because the lookup in isVistrelPanel() may have
        // read further events off the socket, and poll() wouldn't report those.
        while (XReply<xcb_generic_event_t> event{xcb_poll_for_event(connection_)}) {
            // The top bit only marks events sent by another client, so it is masked off before
            // comparing types.
            if ((event->response_type & 0x7F) != XCB_MAP_NOTIFY) continue;
            const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event.get());
            if (isVistrelPanel(map->window)) {
                sawMap_.store(true);
                return true;
            }
        }
        if (xcb_connection_has_error(connection_)) return false;
        pollfd p{xcb_get_file_descriptor(connection_), POLLIN, 0};
        ::poll(&p, 1, 5);
    }
    return false;
}

}  // namespace vistrel::testing

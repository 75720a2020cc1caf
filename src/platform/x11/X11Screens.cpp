/*
 * Describes the monitors as screens with a bottom-left origin, starting from X11's top-left
 * coordinates. The queries here build on monitors(), which puts a primary monitor first and yields
 * at least one entry, so they can use front() unchecked. The first monitor's height is the axis
 * for flipping y, and both directions of a conversion must use the same one.
 */
#include "x11/X11Screens.hpp"

#include <algorithm>

#include <xcb/randr.h>

#include "geometry/DesktopCoords.hpp"
#include "x11/Ewmh.hpp"
#include "x11/X11WindowFacts.hpp"
#include "x11/XConnection.hpp"
#include "x11/XReply.hpp"

namespace vistrel::x11 {

std::vector<X11Screens::Monitor> X11Screens::monitors() const {
    xcb_connection_t* c = connection_.get();
    std::vector<Monitor> list;
    if (capabilities_.randr15) {
        // The final 1 asks for active monitors only. A failed reply leaves the list empty and
        // leads to the root window fallback below.
        auto reply = fetchReply(c, xcb_randr_get_monitors_reply, xcb_randr_get_monitors(c, connection_.root(), 1));
        if (reply) {
            for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
                 xcb_randr_monitor_info_next(&it)) {
                const xcb_randr_monitor_info_t* m = it.data;
                Monitor monitor;
                monitor.topLeft = Rect{static_cast<double>(m->x), static_cast<double>(m->y),
                                      static_cast<double>(m->width), static_cast<double>(m->height)};
                monitor.primary = m->primary != 0;
                if (xcb_randr_monitor_info_outputs_length(m) > 0)
                    monitor.output = xcb_randr_monitor_info_outputs(m)[0];
                list.push_back(monitor);
            }
        }
    }
    if (list.empty()) {
        // No RandR monitors: the root window is the one screen.
        const auto& s = connection_.screen();
        list.push_back({Rect{0, 0, static_cast<double>(s.width_in_pixels), static_cast<double>(s.height_in_pixels)},
                        std::nullopt, true});
    }
    // Stable, so the other monitors keep the server's order behind the primary one. If none is
    // marked primary, the first one reported takes its place.
    std::stable_partition(list.begin(), list.end(), [](const Monitor& m) { return m.primary; });
    return list;
}

std::vector<ScreenInfo> X11Screens::screens() const {
    const auto list = monitors();
    const double primaryHeight = list.front().topLeft.height();
    const auto work = Ewmh::workArea(connection_);
    std::vector<ScreenInfo> out;
    for (const auto& m : list) {
        ScreenInfo info;
        info.frame = DesktopCoords::bottomLeftRectFromGlobal(m.topLeft, primaryHeight);
        // With a monitor of 1920x1080 at (0, 0) and a work area of 1920x1048 at (0, 32), the
        // visible part loses its top 32 rows. The cut is made in top-left coordinates, before the
        // flip.
        Rect visible = m.topLeft;
        if (work) {
            // A work area that misses this monitor (a stale or single-monitor
            // value) leaves the whole monitor visible.
            if (auto cut = m.topLeft.intersection(*work)) visible = *cut;
        }
        info.visibleFrame = DesktopCoords::bottomLeftRectFromGlobal(visible, primaryHeight);
        info.displayNumber = m.output;
        info.backingScale = 1.0;
        out.push_back(info);
    }
    return out;
}

std::optional<ScreenInfo> X11Screens::mainScreen() const {
    auto list = screens();
    if (list.empty()) return std::nullopt;
    if (auto active = Ewmh::activeWindow(connection_)) {
        if (auto facts = X11WindowReader::read(connection_, *active)) {
            const double primaryHeight = list.front().frame.height();
            const Point centre = facts->outerFrame().center();
            for (const auto& s : list) {
                // The window's centre is in top-left root coordinates, so each frame is flipped
                // back before the test. Without an active window, without its facts, or with a
                // centre outside every screen, the first screen is the answer.
                if (DesktopCoords::globalRectFromBottomLeft(s.frame, primaryHeight).contains(centre)) return s;
            }
        }
    }
    return list.front();
}

Point X11Screens::mouseLocation() const {
    xcb_connection_t* c = connection_.get();
    auto pointer = fetchReply(c, xcb_query_pointer_reply, xcb_query_pointer(c, connection_.root()));
    const auto list = monitors();
    const double primaryHeight = list.front().topLeft.height();
    if (!pointer) return {};
    // With a first screen 1080 high, a pointer at root y = 300 is reported at y = 780.
    return {static_cast<double>(pointer->root_x), primaryHeight - static_cast<double>(pointer->root_y)};
}

std::uint32_t X11Screens::mainDisplayID() const {
    const auto list = monitors();
    // 0 stands for a first monitor without a known output, as with the root window fallback.
    return list.front().output.value_or(0);
}

}  // namespace vistrel::x11

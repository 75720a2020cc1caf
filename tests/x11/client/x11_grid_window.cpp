// A test client for the capture tests: one top-level window per process that
// paints the known colour grid (or one flat colour) and changes on command.
//
//   --geometry WxH+X+Y   requested size and position
//   --fill RRGGBB        paint one flat colour instead of the grid
//   --no-capture         carry Vistrel's no-capture property
//   --override-redirect  bypass the window manager (as Vistrel's panels do)
//   --class inst,Class   WM_CLASS (default vistrel-grid-window,VistrelGridWindow)
//   --without-pid        no _NET_WM_PID, as many Xt, Motif and Wine windows
//   --commands FD        read commands, one a line, from this descriptor:
//       patch X Y RRGGBB   fill the 10x10 square at (X,Y) with the colour
//       repaint            paint the whole window again
//       resize W H         ask for a new size
//       move X Y           ask for a new position
//       unmap | map        hide or show the window
//     Each command is answered "ok" on standard output once the server has
//     carried it out.
//
// Prints "ready <window id>" once the window is mapped, and repaints what
// the server exposes.
#include <xcb/xcb.h>

#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "GridPattern.hpp"

namespace {

xcb_connection_t* c = nullptr;
xcb_window_t window = 0;
xcb_gcontext_t gc = 0;
int width = 400, height = 300;
long flat = -1;

xcb_atom_t atom(const char* name) {
    auto cookie = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, cookie, nullptr);
    xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

void fill(std::uint32_t colour, int x, int y, int w, int h) {
    xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &colour);
    const xcb_rectangle_t r{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), static_cast<std::uint16_t>(w),
                            static_cast<std::uint16_t>(h)};
    xcb_poly_fill_rectangle(c, window, gc, 1, &r);
}

// Paints the cells that meet the box.
void paint(int x0, int y0, int w, int h) {
    if (flat >= 0) {
        fill(static_cast<std::uint32_t>(flat), x0, y0, w, h);
        return;
    }
    using namespace vistrel::testing::grid;
    for (int row = y0 / kCell; row * kCell < y0 + h; ++row)
        for (int column = x0 / kCell; column * kCell < x0 + w; ++column)
            fill(cellColour(column, row), column * kCell, row * kCell, kCell, kCell);
}

void roundTrip() {
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

void command(const std::string& line) {
    int a = 0, b = 0;
    unsigned colour = 0;
    if (std::sscanf(line.c_str(), "patch %d %d %x", &a, &b, &colour) == 3) {
        fill(colour, a, b, 10, 10);
    } else if (line == "repaint") {
        paint(0, 0, width, height);
    } else if (std::sscanf(line.c_str(), "resize %d %d", &a, &b) == 2) {
        const std::uint32_t size[] = {static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b)};
        xcb_configure_window(c, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    } else if (std::sscanf(line.c_str(), "move %d %d", &a, &b) == 2) {
        const std::uint32_t at[] = {static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b)};
        xcb_configure_window(c, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, at);
    } else if (line == "unmap") {
        xcb_unmap_window(c, window);
    } else if (line == "map") {
        xcb_map_window(c, window);
    }
    roundTrip();
    std::printf("ok\n");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    int x = 100, y = 100, commandFd = -1;
    std::uint32_t transientFor = 0;  // a dialog of this client window
    bool noCapture = false, overrideRedirect = false, withoutPid = false;
    std::string instance = "vistrel-grid-window", klass = "VistrelGridWindow";
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--geometry") std::sscanf(next().c_str(), "%dx%d+%d+%d", &width, &height, &x, &y);
        else if (a == "--fill") flat = std::strtol(next().c_str(), nullptr, 16);
        else if (a == "--no-capture") noCapture = true;
        else if (a == "--override-redirect") overrideRedirect = true;
        else if (a == "--without-pid") withoutPid = true;
        else if (a == "--commands") commandFd = std::atoi(next().c_str());
        else if (a == "--transient-for") transientFor = static_cast<std::uint32_t>(std::stoul(next(), nullptr, 0));
        else if (a == "--class") {
            std::string v = next();
            auto comma = v.find(',');
            instance = v.substr(0, comma);
            klass = comma == std::string::npos ? v : v.substr(comma + 1);
        }
    }
    c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;

    window = xcb_generate_id(c);
    // A grey background: what shows for a moment before an exposed part is repainted.
    const std::uint32_t values[] = {0x505050, static_cast<std::uint32_t>(overrideRedirect),
                                    XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height),
                      0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    const std::string title = "grid";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(title.size()), title.data());
    const std::string wmClass = instance + '\0' + klass + '\0';
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(wmClass.size()), wmClass.data());
    if (!withoutPid) {
        const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    }
    // Where the manager should put it, so the window lands where the test asked.
    std::uint32_t hints[18] = {1 | 2 | 4 | 8, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                               static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18,
                        hints);
    if (transientFor != 0) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1,
                            &transientFor);
    }
    if (noCapture) {
        const std::uint32_t one = 1;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom("_VISTREL_NO_CAPTURE"), XCB_ATOM_CARDINAL, 32, 1,
                            &one);
    }
    gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, window, 0, nullptr);
    xcb_map_window(c, window);
    xcb_flush(c);

    bool announced = false;
    std::string pending;
    for (;;) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            const std::uint8_t type = e->response_type & 0x7F;
            if (type == XCB_EXPOSE) {
                auto* ex = reinterpret_cast<xcb_expose_event_t*>(e);
                paint(ex->x, ex->y, ex->width, ex->height);
            } else if (type == XCB_CONFIGURE_NOTIFY) {
                auto* ce = reinterpret_cast<xcb_configure_notify_event_t*>(e);
                width = ce->width;
                height = ce->height;
            } else if (type == XCB_MAP_NOTIFY && !announced) {
                announced = true;
                paint(0, 0, width, height);
                roundTrip();
                std::printf("ready %u\n", window);
                std::fflush(stdout);
            }
            std::free(e);
        }
        if (xcb_connection_has_error(c)) return 0;
        xcb_flush(c);
        pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {commandFd, POLLIN, 0}};
        ::poll(fds, commandFd >= 0 ? 2 : 1, -1);
        if (commandFd >= 0 && (fds[1].revents & (POLLIN | POLLHUP))) {
            char buffer[256];
            const ssize_t n = ::read(commandFd, buffer, sizeof buffer);
            if (n <= 0) return 0;  // the test went away
            pending.append(buffer, static_cast<std::size_t>(n));
            for (auto nl = pending.find('\n'); nl != std::string::npos; nl = pending.find('\n')) {
                command(pending.substr(0, nl));
                pending.erase(0, nl + 1);
            }
        }
    }
}

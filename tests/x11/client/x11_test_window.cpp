// A small X client for the display tests: one top-level window per process,
// shaped by its arguments, so that every test window has a pid of its own.
//
//   --title T            _NET_WM_NAME and WM_NAME
//   --geometry WxH+X+Y   requested size and position
//   --class inst,Class   WM_CLASS (default vistrel-test-window,VistrelTestWindow)
//   --type NAME          _NET_WM_WINDOW_TYPE_<NAME> (normal, dialog, utility, dock, notification, desktop)
//   --above              _NET_WM_STATE_ABOVE
//   --opacity F          _NET_WM_WINDOW_OPACITY (0..1)
//   --fixed              WM_NORMAL_HINTS with minimum = maximum = the size
//   --move-on-resize DX,DY  after each size change, move itself by (DX,DY)
//   --strut-top N        reserve N pixels at the top of the screen (a panel)
//   --override-redirect  bypass the window manager
//
// Prints "ready <window id>" once the window is mapped, then runs until killed.
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

xcb_connection_t* c = nullptr;

xcb_atom_t atom(const char* name) {
    auto cookie = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, cookie, nullptr);
    xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

void setCardinals(xcb_window_t w, const char* prop, xcb_atom_t type, const std::vector<std::uint32_t>& values) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(prop), type, 32, static_cast<std::uint32_t>(values.size()),
                        values.data());
}

struct Options {
    std::string title = "Vistrel test window";
    int x = 100, y = 100, width = 400, height = 300;
    std::string instance = "vistrel-test-window", klass = "VistrelTestWindow";
    std::string type;
    bool above = false;
    double opacity = -1;
    bool fixed = false;
    int moveDx = 0, moveDy = 0;
    bool moveOnResize = false;
    int strutTop = 0;
    bool overrideRedirect = false;
    bool withoutPid = false;  // as many Xt, Motif and Wine windows are
    std::uint32_t transientFor = 0;  // a dialog of this client window
};

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--title") o.title = next();
        else if (a == "--geometry") std::sscanf(next().c_str(), "%dx%d+%d+%d", &o.width, &o.height, &o.x, &o.y);
        else if (a == "--class") {
            std::string v = next();
            auto comma = v.find(',');
            o.instance = v.substr(0, comma);
            o.klass = comma == std::string::npos ? v : v.substr(comma + 1);
        } else if (a == "--type") o.type = next();
        else if (a == "--above") o.above = true;
        else if (a == "--opacity") o.opacity = std::atof(next().c_str());
        else if (a == "--fixed") o.fixed = true;
        else if (a == "--move-on-resize") {
            o.moveOnResize = true;
            std::sscanf(next().c_str(), "%d,%d", &o.moveDx, &o.moveDy);
        } else if (a == "--strut-top") o.strutTop = std::atoi(next().c_str());
        else if (a == "--override-redirect") o.overrideRedirect = true;
        else if (a == "--without-pid") o.withoutPid = true;
        else if (a == "--transient-for") o.transientFor = static_cast<std::uint32_t>(std::stoul(next(), nullptr, 0));
    }
    return o;
}

std::string upper(std::string s) {
    for (auto& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;

    const xcb_window_t w = xcb_generate_id(c);
    const std::uint32_t values[] = {0x4080c0, static_cast<std::uint32_t>(o.overrideRedirect),
                                    XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, static_cast<std::int16_t>(o.x),
                      static_cast<std::int16_t>(o.y), static_cast<std::uint16_t>(o.width),
                      static_cast<std::uint16_t>(o.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);

    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                        static_cast<std::uint32_t>(o.title.size()), o.title.data());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(o.title.size()), o.title.data());
    std::string wmClass = o.instance + '\0' + o.klass + '\0';
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(wmClass.size()), wmClass.data());
    if (!o.withoutPid) setCardinals(w, "_NET_WM_PID", XCB_ATOM_CARDINAL, {static_cast<std::uint32_t>(::getpid())});
    if (o.transientFor != 0) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1,
                            &o.transientFor);
    }
    if (!o.type.empty())
        setCardinals(w, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, {atom(("_NET_WM_WINDOW_TYPE_" + upper(o.type)).c_str())});
    if (o.above) setCardinals(w, "_NET_WM_STATE", XCB_ATOM_ATOM, {atom("_NET_WM_STATE_ABOVE")});
    if (o.opacity >= 0)
        setCardinals(w, "_NET_WM_WINDOW_OPACITY", XCB_ATOM_CARDINAL,
                     {static_cast<std::uint32_t>(o.opacity * 4294967295.0)});
    // WM_NORMAL_HINTS: flags (USPosition|USSize|PPosition|PSize, plus PMinSize|PMaxSize when fixed), x, y, w, h,
    // min w/h, max w/h, and the rest zero.
    std::vector<std::uint32_t> hints(18, 0);
    hints[0] = 1 | 2 | 4 | 8;
    hints[1] = static_cast<std::uint32_t>(o.x);
    hints[2] = static_cast<std::uint32_t>(o.y);
    hints[3] = static_cast<std::uint32_t>(o.width);
    hints[4] = static_cast<std::uint32_t>(o.height);
    if (o.fixed) {
        hints[0] |= 16 | 32;
        hints[5] = hints[7] = static_cast<std::uint32_t>(o.width);
        hints[6] = hints[8] = static_cast<std::uint32_t>(o.height);
    }
    setCardinals(w, "WM_NORMAL_HINTS", XCB_ATOM_WM_SIZE_HINTS, hints);
    if (o.strutTop > 0) {
        setCardinals(w, "_NET_WM_STRUT", XCB_ATOM_CARDINAL, {0, 0, static_cast<std::uint32_t>(o.strutTop), 0});
        setCardinals(w, "_NET_WM_STRUT_PARTIAL", XCB_ATOM_CARDINAL,
                     {0, 0, static_cast<std::uint32_t>(o.strutTop), 0, 0, 0, 0, 0,
                      0, static_cast<std::uint32_t>(screen->width_in_pixels - 1), 0, 0});
    }
    xcb_map_window(c, w);
    xcb_flush(c);

    int lastWidth = o.width, lastHeight = o.height;
    bool announced = false;
    while (xcb_generic_event_t* e = xcb_wait_for_event(c)) {
        const std::uint8_t type = e->response_type & 0x7F;
        if (type == XCB_MAP_NOTIFY && !announced) {
            announced = true;
            std::printf("ready %u\n", w);
            std::fflush(stdout);
        } else if (type == XCB_CONFIGURE_NOTIFY && o.moveOnResize) {
            auto* ce = reinterpret_cast<xcb_configure_notify_event_t*>(e);
            if (ce->window == w && (ce->width != lastWidth || ce->height != lastHeight)) {
                lastWidth = ce->width;
                lastHeight = ce->height;
                // Where the window's inside is on the root, then the move request
                // relative to it, as an application that re-centres itself would.
                auto* t = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, screen->root, 0, 0), nullptr);
                if (t) {
                    const std::uint32_t pos[] = {static_cast<std::uint32_t>(t->dst_x + o.moveDx),
                                                 static_cast<std::uint32_t>(t->dst_y + o.moveDy)};
                    std::free(t);
                    xcb_configure_window(c, w, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, pos);
                    xcb_flush(c);
                }
            }
        }
        std::free(e);
    }
    xcb_disconnect(c);
    return 0;
}

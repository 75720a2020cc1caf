/*
 * Talks to the X server over Qt's own connection to look up atoms, detect a compositor and mark
 * windows. Each of these asks connection() first and gives up when it is null. The lookups and
 * property writes wait for the server's answer, so each costs a round trip.
 */
#include "platform/qt/QtXcb.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <QGuiApplication>
#include <QWidget>

#include "platform/x11/VistrelWindowMarks.hpp"

namespace vistrel::qt {

namespace {

// XCB allocates replies and errors with malloc and leaves freeing them to the caller, so delete
// would be wrong here.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// Attributes a failed property write to its own request and reports it once.
bool checked(xcb_connection_t* connection, xcb_void_cookie_t cookie, const char* what) {
    Reply<xcb_generic_error_t> error{xcb_request_check(connection, cookie)};
    if (!error) return true;
    std::printf("[Vistrel] Could not set %s on a window (X error %d)\n", what, int(error->error_code));
    std::fflush(stdout);
    return false;
}

}  // namespace

xcb_connection_t* QtXcb::connection() {
    // qGuiApp is null before the application exists, and the interface is null when Qt runs on
    // another platform.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

std::optional<xcb_atom_t> QtXcb::atom(std::string_view name) {
    xcb_connection_t* c = connection();
    if (!c) return std::nullopt;
    // The 0 lets the server create a missing atom, so an unknown name still yields a value.
    const auto cookie = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data());
    Reply<xcb_intern_atom_reply_t> reply{xcb_intern_atom_reply(c, cookie, nullptr)};
    if (!reply || reply->atom == XCB_ATOM_NONE) return std::nullopt;
    return reply->atom;
}

bool QtXcb::compositorRunning() {
    xcb_connection_t* c = connection();
    if (!c) return false;
    // Qt only ever opens its default screen, and Vistrel's desktops have one.
    const auto selection = atom("_NET_WM_CM_S0");
    if (!selection) return false;
    Reply<xcb_get_selection_owner_reply_t> owner{
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, *selection), nullptr)};
    // The atom exists either way, since atom() creates it; only an owner shows that a compositor
    // is running.
    return owner && owner->owner != XCB_WINDOW_NONE;
}

bool QtXcb::markVistrelWindow(QWidget& window) {
    xcb_connection_t* c = connection();
    if (!c) return false;
    const auto id = static_cast<xcb_window_t>(window.winId());
    // Looked up before either write, so a failure here leaves both properties untouched.
    const auto noCapture = atom(kNoCaptureAtomName);
    if (!noCapture) return false;

    // WM_CLASS is two NUL-terminated strings: instance, then class.
    std::string wmClass = kVistrelWmClassInstance;
    // The NULs are part of the value, and size() counts them.
    wmClass.push_back('\0');
    wmClass += kVistrelWmClassName;
    wmClass.push_back('\0');
    const bool classSet = checked(
        c,
        xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                                    static_cast<std::uint32_t>(wmClass.size()), wmClass.data()),
        "WM_CLASS");
    // The capture only looks for the property's presence; one cardinal keeps it small.
    const std::uint32_t present = 1;
    // Attempted even when the class write failed; the two results are combined only at the end.
    const bool markSet = checked(c,
                                 xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, id, *noCapture,
                                                             XCB_ATOM_CARDINAL, 32, 1, &present),
                                 kNoCaptureAtomName);
    return classSet && markSet;
}

}  // namespace vistrel::qt

#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include <xcb/xcb.h>

namespace vistrel::x11 {

// One connection to the X server, with the default screen's root window and
// an atom cache. Move-only owner: the connection closes with it. XCB itself
// is thread-safe, so one connection may be used from several threads; the
// atom cache is guarded for that.
class XConnection {
public:
    // Opens the named display (the DISPLAY variable when empty). Absent when
    // the server cannot be reached.
    static std::unique_ptr<XConnection> open(const std::string& displayName = {});

    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    xcb_connection_t* get() const { return connection_; }
    xcb_window_t root() const { return screen_->root; }
    const xcb_screen_t& screen() const { return *screen_; }
    // Which of the display's screens this is (the display name's ".n").
    int screenNumber() const { return screenNumber_; }
    const std::string& displayName() const { return displayName_; }

    // The X error code of a checked request: 0 when it succeeded.
    std::uint8_t check(xcb_void_cookie_t cookie) const;
    // The atom of a name, interned once and cached. XCB_ATOM_NONE on failure.
    xcb_atom_t atom(const std::string& name) const;
    // Interns many names with one round trip.
    void preloadAtoms(std::initializer_list<const char*> names) const;
    void flush() const { xcb_flush(connection_); }
    bool hasError() const { return xcb_connection_has_error(connection_) != 0; }

private:
    XConnection(xcb_connection_t* connection, const xcb_screen_t* screen, int screenNumber, std::string displayName);

    xcb_connection_t* connection_ = nullptr;
    const xcb_screen_t* screen_ = nullptr;
    int screenNumber_ = 0;
    std::string displayName_;
    mutable std::mutex atomMutex_;
    mutable std::unordered_map<std::string, xcb_atom_t> atoms_;
};

}  // namespace vistrel::x11

#pragma once

#include <array>
#include <optional>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace vistrel::x11 {

class XConnection;

// Four pointer barriers around one pixel, so that a relative device (a real
// mouse) cannot move the pointer out of it while warps still can. The
// barriers belong to the connection, so the server removes them if the
// process dies. Move-only; the barriers go with the owner.
class X11PointerCage {
public:
    explicit X11PointerCage(const XConnection& connection);
    ~X11PointerCage();
    X11PointerCage(X11PointerCage&& other) noexcept;
    X11PointerCage& operator=(X11PointerCage&& other) noexcept;
    X11PointerCage(const X11PointerCage&) = delete;
    X11PointerCage& operator=(const X11PointerCage&) = delete;

    // Encloses the root pixel (x, y). The new walls go up before the old ones
    // come down, so the pointer is never free in between. Nothing happens when
    // the cage already encloses that pixel.
    void enclose(int x, int y);
    // Takes the walls down; the pointer moves freely again.
    void open();
    // The pixel enclosed; none while open.
    std::optional<std::array<int, 2>> enclosedPixel() const { return pixel_; }

private:
    void destroyWalls();

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    int rootWidth_ = 0;
    int rootHeight_ = 0;
    std::array<xcb_xfixes_barrier_t, 4> walls_{};
    std::optional<std::array<int, 2>> pixel_;
};

}  // namespace vistrel::x11

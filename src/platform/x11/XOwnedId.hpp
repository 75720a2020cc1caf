#pragma once

#include <cstdint>
#include <utility>

#include <xcb/damage.h>
#include <xcb/render.h>
#include <xcb/xcb.h>

namespace vistrel::x11 {

// Sole owner of one server-side object named by an XID (a pixmap, a picture,
// a damage object). Move-only; the object is freed with the free request of
// its kind when the owner goes. The request is sent unchecked: when the
// object already went with its window, the server's error is not ours to
// report. The connection must outlive the owner.
template <xcb_void_cookie_t (*Free)(xcb_connection_t*, std::uint32_t)>
class XOwnedId {
public:
    XOwnedId() = default;
    XOwnedId(xcb_connection_t* connection, std::uint32_t id) : connection_(connection), id_(id) {}
    ~XOwnedId() { reset(); }
    XOwnedId(XOwnedId&& other) noexcept
        : connection_(std::exchange(other.connection_, nullptr)), id_(std::exchange(other.id_, 0)) {}
    XOwnedId& operator=(XOwnedId&& other) noexcept {
        if (this != &other) {
            reset();
            connection_ = std::exchange(other.connection_, nullptr);
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    XOwnedId(const XOwnedId&) = delete;
    XOwnedId& operator=(const XOwnedId&) = delete;

    std::uint32_t id() const { return id_; }
    explicit operator bool() const { return id_ != 0; }
    void reset() {
        if (connection_ && id_ != 0) Free(connection_, id_);
        id_ = 0;
    }

private:
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t id_ = 0;
};

// A pixmap: one we created, or the backing pixmap of a redirected window as
// Composite names it (valid until the window is resized, unmapped or destroyed).
using XPixmap = XOwnedId<xcb_free_pixmap>;
// An XRender picture over a pixmap.
using XPicture = XOwnedId<xcb_render_free_picture>;
// A Damage object watching one window.
using XDamage = XOwnedId<xcb_damage_destroy>;

}  // namespace vistrel::x11

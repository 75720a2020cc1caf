#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>

#include <xcb/render.h>
#include <xcb/xcb.h>

namespace vistrel::x11 {

class XConnection;

// The XRender picture formats of the server, looked up by visual: a window's
// pixmap is read through the format of the window's visual. Read once per
// connection.
class X11RenderFormats {
public:
    struct Format {
        xcb_render_pictformat_t id = 0;
        std::uint8_t depth = 0;
        bool hasAlpha = false;  // ARGB visuals are blended over what lies below
    };

    // Absent when the server has no RENDER extension.
    static std::optional<X11RenderFormats> query(const XConnection& connection);

    std::optional<Format> forVisual(xcb_visualid_t visual) const;

private:
    std::unordered_map<xcb_visualid_t, Format> byVisual_;
};

}  // namespace vistrel::x11

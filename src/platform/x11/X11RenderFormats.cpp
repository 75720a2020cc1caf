/*
 * Builds a table from visual to XRender picture format out of one server reply, then answers
 * lookups from it without further requests. The reply lists formats and visuals separately, so
 * query() indexes the formats by id first and joins the visuals to them afterwards.
 */
#include "x11/X11RenderFormats.hpp"

#include <unordered_map>

#include "x11/XConnection.hpp"
#include "x11/XReply.hpp"

namespace vistrel::x11 {

std::optional<X11RenderFormats> X11RenderFormats::query(const XConnection& connection) {
    xcb_connection_t* c = connection.get();
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_render_id);
    if (!ext || !ext->present) return std::nullopt;
    auto version = fetchReply(c, xcb_render_query_version_reply,
                              xcb_render_query_version(c, XCB_RENDER_MAJOR_VERSION, XCB_RENDER_MINOR_VERSION));
    if (!version) return std::nullopt;
    auto formats = fetchReply(c, xcb_render_query_pict_formats_reply, xcb_render_query_pict_formats(c));
    if (!formats) return std::nullopt;

    std::unordered_map<xcb_render_pictformat_t, Format> byId;
    for (auto it = xcb_render_query_pict_formats_formats_iterator(formats.get()); it.rem;
         xcb_render_pictforminfo_next(&it)) {
        // Indexed formats have no channel masks to read alpha from. Their visuals find no match in
        // the join below and end up absent from the table.
        if (it.data->type != XCB_RENDER_PICT_TYPE_DIRECT) continue;
        // A zero alpha mask means the format carries no alpha channel, whatever its depth. The
        // values are copied because the reply is freed on return.
        byId[it.data->id] = Format{it.data->id, it.data->depth, it.data->direct.alpha_mask != 0};
    }
    X11RenderFormats out;
    for (auto screens = xcb_render_query_pict_formats_screens_iterator(formats.get()); screens.rem;
         xcb_render_pictscreen_next(&screens)) {
        for (auto depths = xcb_render_pictscreen_depths_iterator(screens.data); depths.rem;
             xcb_render_pictdepth_next(&depths)) {
            for (auto visuals = xcb_render_pictdepth_visuals_iterator(depths.data); visuals.rem;
                 xcb_render_pictvisual_next(&visuals)) {
                if (auto f = byId.find(visuals.data->format); f != byId.end())
                    out.byVisual_[visuals.data->visual] = f->second;
            }
        }
    }
    return out;
}

// Gives nothing for a visual that is unknown or has no direct format, so the caller has to handle
// both alike.
std::optional<X11RenderFormats::Format> X11RenderFormats::forVisual(xcb_visualid_t visual) const {
    if (auto it = byVisual_.find(visual); it != byVisual_.end()) return it->second;
    return std::nullopt;
}

}  // namespace vistrel::x11

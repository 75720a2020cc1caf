#include "x11/X11MotionPreference.hpp"

#include <string>
#include <string_view>

#include "x11/XConnection.hpp"
#include "x11/XProperties.hpp"
#include "x11/XReply.hpp"
#include "x11/XSettingsBlock.hpp"

namespace vistrel::x11 {

namespace {

// Settings blocks are a few kilobytes; this is far above any seen.
constexpr std::uint32_t kMostSettingsWords = 64 * 1024;

}  // namespace

bool X11MotionPreference::prefersReducedMotion() {
    xcb_connection_t* c = connection_.get();
    const xcb_atom_t selection = connection_.atom("_XSETTINGS_S" + std::to_string(connection_.screenNumber()));
    XReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    if (!owner || owner->owner == XCB_WINDOW_NONE) return false;
    const xcb_atom_t settings = connection_.atom("_XSETTINGS_SETTINGS");
    const PropertyReply reply = XProperties::read(connection_, owner->owner, settings, settings, kMostSettingsWords);
    if (!reply || reply->format != 8) return false;
    // The block is binary: its last value may well end in zero bytes, which
    // the string reader would trim.
    const std::string_view bytes(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                 static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    const auto block = XSettingsBlock::parse(bytes);
    return block && block->integer("Gtk/EnableAnimations") == 0;
}

}  // namespace vistrel::x11

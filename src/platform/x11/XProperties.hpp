#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <xcb/xcb.h>

#include "x11/XReply.hpp"

namespace vistrel::x11 {

class XConnection;

using PropertyReply = XReply<xcb_get_property_reply_t>;

// Reading window properties. Every reader treats a missing window, a missing
// property or a property of the wrong type or format as absent.
namespace XProperties {

// Sends the request only; pair with fetch() to pipeline many reads.
xcb_get_property_cookie_t request(const XConnection& c, xcb_window_t window, xcb_atom_t property,
                                  xcb_atom_t type = XCB_ATOM_ANY, std::uint32_t maxWords = 4096);
PropertyReply fetch(const XConnection& c, xcb_get_property_cookie_t cookie);
PropertyReply read(const XConnection& c, xcb_window_t window, xcb_atom_t property,
                   xcb_atom_t type = XCB_ATOM_ANY, std::uint32_t maxWords = 4096);

// The 32-bit items of a format-32 property (CARDINAL, WINDOW, ATOM lists).
std::vector<std::uint32_t> words(const xcb_get_property_reply_t* reply);
std::optional<std::uint32_t> firstWord(const xcb_get_property_reply_t* reply);
// The bytes of a format-8 property (strings); absent when there is none.
std::optional<std::string> bytes(const xcb_get_property_reply_t* reply);
// WM_CLASS: the instance name and the class name, each absent when empty.
std::pair<std::optional<std::string>, std::optional<std::string>> wmClass(const xcb_get_property_reply_t* reply);

}  // namespace XProperties
}  // namespace vistrel::x11

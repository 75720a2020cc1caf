/*
 * Reads window properties in two stages: request and fetch talk to the server, with read joining
 * them, and the remaining functions decode a reply without further traffic. The decoders accept a
 * null reply, so a fetch result can be passed on untested. They copy the data out, so their
 * results outlive the reply.
 */
#include "x11/XProperties.hpp"

#include <cstring>

#include "x11/XConnection.hpp"

namespace vistrel::x11::XProperties {

xcb_get_property_cookie_t request(const XConnection& c, xcb_window_t window, xcb_atom_t property,
                                  xcb_atom_t type, std::uint32_t maxWords) {
    // The length is counted in four-byte units: the default 4096 reads at most 16384 bytes, and a
    // longer property is cut there.
    return xcb_get_property(c.get(), 0, window, property, type, 0, maxWords);
}

PropertyReply fetch(const XConnection& c, xcb_get_property_cookie_t cookie) {
    PropertyReply reply = fetchReply(c.get(), xcb_get_property_reply, cookie);
    // For a property that does not exist the server sends a successful reply with type None, so a
    // non-null reply alone proves nothing.
    if (reply && reply->type == XCB_ATOM_NONE) reply.reset();
    return reply;
}

PropertyReply read(const XConnection& c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                   std::uint32_t maxWords) {
    return fetch(c, request(c, window, property, type, maxWords));
}

std::vector<std::uint32_t> words(const xcb_get_property_reply_t* reply) {
    if (!reply || reply->format != 32) return {};
    // The length is in bytes: 12 bytes make 3 items.
    const int n = xcb_get_property_value_length(reply) / 4;
    std::vector<std::uint32_t> out(static_cast<std::size_t>(n));
    if (n > 0) std::memcpy(out.data(), xcb_get_property_value(reply), out.size() * 4);
    return out;
}

std::optional<std::uint32_t> firstWord(const xcb_get_property_reply_t* reply) {
    auto list = words(reply);
    if (list.empty()) return std::nullopt;
    return list.front();
}

std::optional<std::string> bytes(const xcb_get_property_reply_t* reply) {
    if (!reply || reply->format != 8) return std::nullopt;
    const int n = xcb_get_property_value_length(reply);
    std::string text(static_cast<const char*>(xcb_get_property_value(reply)), static_cast<std::size_t>(n));
    // Some clients count the terminating NUL in the property length.
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

std::pair<std::optional<std::string>, std::optional<std::string>> wmClass(const xcb_get_property_reply_t* reply) {
    auto raw = bytes(reply);
    if (!raw) return {};
    // The property holds two NUL-terminated strings. "xterm\0XTerm\0" arrives from bytes() without
    // its last NUL, so the split at 5 gives "xterm" and "XTerm". With no NUL left, the whole text
    // is the instance and the class is absent.
    const auto nul = raw->find('\0');
    std::string instance = raw->substr(0, nul);
    std::string klass = nul == std::string::npos ? std::string() : raw->substr(nul + 1);
    if (auto end = klass.find('\0'); end != std::string::npos) klass.resize(end);
    auto nonEmpty = [](std::string s) -> std::optional<std::string> {
        if (s.empty()) return std::nullopt;
        return s;
    };
    return {nonEmpty(std::move(instance)), nonEmpty(std::move(klass))};
}

}  // namespace vistrel::x11::XProperties

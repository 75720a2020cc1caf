/*
 * Opens and owns an XCB connection and answers two needs of its users: turning checked requests
 * into error codes, and turning atom names into ids through a cache. open is the way in and yields
 * an object only once the connection works and its screen is found. The cache lock covers just the
 * map, never a wait for the server.
 */
#include "x11/XConnection.hpp"

#include <vector>

#include "x11/XReply.hpp"

namespace vistrel::x11 {

std::unique_ptr<XConnection> XConnection::open(const std::string& displayName) {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(displayName.empty() ? nullptr : displayName.c_str(), &screenNumber);
    // xcb_connect returns an object even on failure, and that object must still be disconnected.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return nullptr;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // For display ":0.1" the screen number is 1, so the iterator takes one step.
    for (int i = 0; i < screenNumber && it.rem > 0; ++i) xcb_screen_next(&it);
    if (it.rem == 0) {
        xcb_disconnect(c);
        return nullptr;
    }
    return std::unique_ptr<XConnection>(new XConnection(c, it.data, screenNumber, displayName));
}

XConnection::XConnection(xcb_connection_t* connection, const xcb_screen_t* screen, int screenNumber,
                         std::string displayName)
    : connection_(connection), screen_(screen), screenNumber_(screenNumber), displayName_(std::move(displayName)) {}

XConnection::~XConnection() { xcb_disconnect(connection_); }

// Blocks until the server has answered. The cookie must come from a _checked request.
std::uint8_t XConnection::check(xcb_void_cookie_t cookie) const {
    XError error(xcb_request_check(connection_, cookie));
    if (error) return error->error_code;
    // A broken connection reports no error for the request; call that a failure too.
    return hasError() ? XCB_CONN_ERROR : 0;
}

xcb_atom_t XConnection::atom(const std::string& name) const {
    {
        std::lock_guard lock(atomMutex_);
        if (auto it = atoms_.find(name); it != atoms_.end()) return it->second;
    }
    // Sent without the lock, so two threads may intern the same name at once; both get the same
    // atom, and the second store changes nothing. A failure is not cached, so the next call asks
    // again.
    auto reply = fetchReply(connection_, xcb_intern_atom_reply,
                            xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.c_str()));
    if (!reply) return XCB_ATOM_NONE;
    std::lock_guard lock(atomMutex_);
    atoms_[name] = reply->atom;
    return reply->atom;
}

void XConnection::preloadAtoms(std::initializer_list<const char*> names) const {
    std::vector<std::pair<std::string, xcb_intern_atom_cookie_t>> cookies;
    for (const char* n : names) {
        std::string name(n);
        cookies.emplace_back(name, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), n));
    }
    // Replies are collected only after every request has gone out; fetching inside the first loop
    // would cost one round trip per name.
    for (auto& [name, cookie] : cookies) {
        auto reply = fetchReply(connection_, xcb_intern_atom_reply, cookie);
        if (!reply) continue;
        std::lock_guard lock(atomMutex_);
        atoms_[name] = reply->atom;
    }
}

}  // namespace vistrel::x11

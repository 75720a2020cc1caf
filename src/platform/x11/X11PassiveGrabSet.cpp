/*
 * Requests passive key and button grabs on the root window and learns later which of them the
 * server turned down. Each grab goes out as a checked request whose sequence number stays in its
 * entry. refusals() turns those numbers into answers, drops the refused entries and marks the rest
 * confirmed. suspendKey() and resumeKey() lift and remake one key's grabs while its entries stay
 * in the list. A null connection_ marks a set that was moved from, and the public methods then do
 * nothing.
 */
#include "x11/X11PassiveGrabSet.hpp"

#include <algorithm>
#include <utility>

#include "x11/XConnection.hpp"
#include "x11/XReply.hpp"

namespace vistrel::x11 {

X11PassiveGrabSet::X11PassiveGrabSet(const XConnection& connection)
    : connection_(connection.get()), root_(connection.root()) {}

X11PassiveGrabSet::~X11PassiveGrabSet() { releaseAll(); }

// Taking the connection pointer as well as the list leaves the source inert, so its destructor
// does not ungrab what now belongs here.
X11PassiveGrabSet::X11PassiveGrabSet(X11PassiveGrabSet&& other) noexcept
    : connection_(std::exchange(other.connection_, nullptr)),
      root_(other.root_),
      grabs_(std::exchange(other.grabs_, {})) {}

X11PassiveGrabSet& X11PassiveGrabSet::operator=(X11PassiveGrabSet&& other) noexcept {
    if (this != &other) {
        // Must come before connection_ and root_ are replaced, because the ungrabs need the pair
        // the old grabs were made with.
        releaseAll();
        connection_ = std::exchange(other.connection_, nullptr);
        root_ = other.root_;
        grabs_ = std::exchange(other.grabs_, {});
    }
    return *this;
}

xcb_void_cookie_t X11PassiveGrabSet::send(const Grab& grab) {
    if (grab.isKey) {
        const std::uint8_t keyboardMode =
            grab.mode == KeyGrabMode::sync ? XCB_GRAB_MODE_SYNC : XCB_GRAB_MODE_ASYNC;
        // A checked request keeps its error for whoever asks by sequence number, instead of
        // putting it in the event queue. The first mode is the pointer's, the second the
        // keyboard's.
        return xcb_grab_key_checked(connection_, 0, root_, grab.modifiers, grab.detail, XCB_GRAB_MODE_ASYNC,
                                    keyboardMode);
    }
    const std::uint16_t mask = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE;
    return xcb_grab_button_checked(connection_, 0, root_, mask, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                                   XCB_WINDOW_NONE, XCB_CURSOR_NONE, grab.detail, grab.modifiers);
}

void X11PassiveGrabSet::ungrab(const Grab& grab) {
    if (grab.isKey) {
        xcb_ungrab_key(connection_, grab.detail, root_, grab.modifiers);
    } else {
        xcb_ungrab_button(connection_, grab.detail, root_, grab.modifiers);
    }
}

void X11PassiveGrabSet::grabKey(xcb_keycode_t keycode, std::uint16_t modifiers, KeyGrabMode mode) {
    if (!connection_) return;
    Grab grab{true, keycode, modifiers, mode, false, 0};
    grab.cookie = send(grab).sequence;
    grabs_.push_back(grab);
}

void X11PassiveGrabSet::grabButton(std::uint8_t button, std::uint16_t modifiers) {
    if (!connection_) return;
    Grab grab{false, button, modifiers, KeyGrabMode::async, false, 0};
    grab.cookie = send(grab).sequence;
    grabs_.push_back(grab);
}

std::vector<X11PassiveGrabSet::Refusal> X11PassiveGrabSet::refusals() {
    std::vector<Refusal> refused;
    if (!connection_) return refused;
    std::vector<Grab> kept;
    for (auto& grab : grabs_) {
        // The answer to a confirmed grab has already been consumed or discarded, so its cookie
        // must not be checked again.
        if (grab.confirmed) {
            kept.push_back(grab);
            continue;
        }
        XError error(xcb_request_check(connection_, xcb_void_cookie_t{grab.cookie}));
        if (error) {
            refused.push_back({grab.isKey, grab.detail, grab.modifiers});
            continue;
        }
        grab.confirmed = true;
        kept.push_back(grab);
    }
    grabs_ = std::move(kept);
    return refused;
}

void X11PassiveGrabSet::suspendKey(xcb_keycode_t keycode) {
    if (!connection_) return;
    for (const auto& grab : grabs_) {
        // A key may be held under several modifier masks. With entries (38, 0) and (38, 4),
        // suspending keycode 38 lifts both.
        if (grab.isKey && grab.detail == keycode) ungrab(grab);
    }
}

void X11PassiveGrabSet::resumeKey(xcb_keycode_t keycode) {
    if (!connection_) return;
    for (auto& grab : grabs_) {
        if (!grab.isKey || grab.detail != keycode) continue;
        // It was ours a moment ago; a refusal now is another client's race
        // and leaves the key unconsumed, which is harmless.
        xcb_discard_reply(connection_, send(grab).sequence);
        grab.confirmed = true;
    }
}

void X11PassiveGrabSet::releaseAll() {
    if (!connection_) return;
    for (const auto& grab : grabs_) {
        // An answer nobody has asked for yet would otherwise stay stored in xcb.
        if (!grab.confirmed) xcb_discard_reply(connection_, grab.cookie);
        ungrab(grab);
    }
    grabs_.clear();
    xcb_flush(connection_);
}

}  // namespace vistrel::x11

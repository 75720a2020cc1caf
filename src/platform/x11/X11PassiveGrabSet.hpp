#pragma once

#include <cstdint>
#include <vector>

#include <xcb/xcb.h>

namespace vistrel::x11 {

class XConnection;

// Whether a key grab freezes the keyboard until its owner decides (so the key
// can still be handed on to the focused window) or takes the key outright.
enum class KeyGrabMode { sync, async };

// A set of passive key and button grabs on the root window, made on one
// connection and released together when the set goes (the server also
// releases them when the connection dies). Grabs win over those of windows
// further down, such as a window manager's frame bindings. Move-only.
class X11PassiveGrabSet {
public:
    explicit X11PassiveGrabSet(const XConnection& connection);
    ~X11PassiveGrabSet();
    X11PassiveGrabSet(X11PassiveGrabSet&& other) noexcept;
    X11PassiveGrabSet& operator=(X11PassiveGrabSet&& other) noexcept;
    X11PassiveGrabSet(const X11PassiveGrabSet&) = delete;
    X11PassiveGrabSet& operator=(const X11PassiveGrabSet&) = delete;

    void grabKey(xcb_keycode_t keycode, std::uint16_t modifiers, KeyGrabMode mode);
    // The pointer keeps running (asynchronous); the button is taken outright.
    void grabButton(std::uint8_t button, std::uint16_t modifiers);

    // A grab the server refused because another client holds it.
    struct Refusal {
        bool isKey = true;
        std::uint8_t detail = 0;  // keycode or button
        std::uint16_t modifiers = 0;
    };
    // Waits for the answers to the grabs made since the last call and returns
    // every one the server refused. The refused grabs are forgotten.
    std::vector<Refusal> refusals();

    // Lifts every grab of the key for a moment (a re-sent key must reach the
    // focused window, not this set) and makes them again.
    void suspendKey(xcb_keycode_t keycode);
    void resumeKey(xcb_keycode_t keycode);

    void releaseAll();

private:
    struct Grab {
        bool isKey = true;
        std::uint8_t detail = 0;
        std::uint16_t modifiers = 0;
        KeyGrabMode mode = KeyGrabMode::async;
        bool confirmed = false;
        unsigned int cookie = 0;
    };
    xcb_void_cookie_t send(const Grab& grab);
    void ungrab(const Grab& grab);

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    std::vector<Grab> grabs_;
};

}  // namespace vistrel::x11

#pragma once

#include <array>
#include <optional>
#include <set>

#include <xcb/xcb.h>

#include "platform/KeyboardEvent.hpp"

namespace vistrel::x11 {

class X11KeyboardMap;

// Turns the raw key presses and releases of the master keyboard into the
// core's keyboard events. Raw events carry no modifier state, so the held
// modifiers are tracked here from the keys themselves. Lock keys produce
// nothing: they never change a decision. Event thread only.
class RawKeyTracker {
public:
    explicit RawKeyTracker(const X11KeyboardMap& map) : map_(map) {}

    // The server's auto-repeat makes no raw presses, so a raw press is a new
    // press unless the server marks it a repeat, even of a key thought down:
    // its release can go unseen while another client grabs the keyboard.
    std::optional<KeyboardEvent> press(xcb_keycode_t keycode, bool repeatFlag);
    std::optional<KeyboardEvent> release(xcb_keycode_t keycode);

    // Replaces what is known to be down with the server's own key vector (a
    // QueryKeymap reply: bit k set when keycode k is down). Raw events are
    // seen only while selected, so a key pressed or released before then is
    // known only this way.
    void resetTo(const std::array<std::uint8_t, 32>& keysDown);

    bool isDown(xcb_keycode_t keycode) const { return pressed_.count(keycode) > 0; }

    // The modifiers the keys now down hold.
    std::uint64_t heldFlags() const;

private:
    std::uint64_t flagsOfKey(xcb_keycode_t keycode) const;
    bool isLockOnly(xcb_keycode_t keycode) const;
    std::uint16_t virtualKey(xcb_keycode_t keycode) const;

    const X11KeyboardMap& map_;
    std::set<xcb_keycode_t> pressed_;
};

}  // namespace vistrel::x11

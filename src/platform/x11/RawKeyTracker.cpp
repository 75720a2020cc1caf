/*
 * Keeps the set of keys now down and turns a press or release into an event whose flags are worked
 * out from that set. The set is changed before the flags are read, so an event shows the state
 * after its own key. Keys that carry only lock modifiers never enter the set.
 */
#include "x11/RawKeyTracker.hpp"

#include "x11/X11KeyCodes.hpp"
#include "x11/X11KeyboardMap.hpp"

namespace vistrel::x11 {

std::uint64_t RawKeyTracker::flagsOfKey(xcb_keycode_t keycode) const {
    return map_.eventFlagsOf(map_.modifierBitsOf(keycode));
}

bool RawKeyTracker::isLockOnly(xcb_keycode_t keycode) const {
    const std::uint16_t bits = map_.modifierBitsOf(keycode);
    // With a lock mask of 0x12, bits 0x02 are lock only, but 0x03 also holds another modifier and
    // is tracked.
    return bits != 0 && (bits & ~map_.lockMask()) == 0;
}

std::uint64_t RawKeyTracker::heldFlags() const {
    std::uint64_t flags = 0;
    for (xcb_keycode_t k : pressed_) flags |= flagsOfKey(k);
    return flags;
}

std::uint16_t RawKeyTracker::virtualKey(xcb_keycode_t keycode) const {
    return X11KeyCodes::virtualKeyOf(map_.keysymOf(keycode)).value_or(X11KeyCodes::kUnmappedVirtualKey);
}

std::optional<KeyboardEvent> RawKeyTracker::press(xcb_keycode_t keycode, bool repeatFlag) {
    if (isLockOnly(keycode)) return std::nullopt;
    pressed_.insert(keycode);
    KeyboardEvent e;
    e.keyCode = virtualKey(keycode);
    e.flags = heldFlags();
    e.autorepeat = repeatFlag;
    e.type = flagsOfKey(keycode) ? KeyboardEvent::Type::flagsChanged : KeyboardEvent::Type::keyDown;
    return e;
}

void RawKeyTracker::resetTo(const std::array<std::uint8_t, 32>& keysDown) {
    pressed_.clear();
    // X keycodes start at 8. Keycode 50 is bit 2 of byte 6.
    for (unsigned keycode = 8; keycode < 256; ++keycode) {
        const bool down = (keysDown[keycode / 8] >> (keycode % 8)) & 1u;
        const auto code = static_cast<xcb_keycode_t>(keycode);
        if (down && !isLockOnly(code)) pressed_.insert(code);
    }
}

std::optional<KeyboardEvent> RawKeyTracker::release(xcb_keycode_t keycode) {
    if (isLockOnly(keycode)) return std::nullopt;
    // Erased first, yet a modifier stays in the flags while another key that carries it is down.
    pressed_.erase(keycode);
    KeyboardEvent e;
    e.keyCode = virtualKey(keycode);
    e.flags = heldFlags();
    e.type = flagsOfKey(keycode) ? KeyboardEvent::Type::flagsChanged : KeyboardEvent::Type::keyUp;
    return e;
}

}  // namespace vistrel::x11

#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include <xcb/xcb.h>

namespace vistrel::x11 {

class XConnection;

// The server's keyboard mapping and modifier mapping, as the core keysym
// table and the eight modifier rows. Shared between the event thread, which
// reloads it after a mapping change, and the main thread, which resolves
// hot keys: every member takes the lock.
class X11KeyboardMap {
public:
    // Reads both mappings. False when the server did not answer.
    bool reload(const XConnection& c);

    // The first keycode carrying the keysym at any level; absent when none does.
    std::optional<xcb_keycode_t> keycodeOf(std::uint32_t keysym) const;
    // The keysym at the first level of a keycode (0 when none).
    std::uint32_t keysymOf(xcb_keycode_t keycode) const;
    // The X modifier bits the key sets when held (0 for ordinary keys).
    std::uint16_t modifierBitsOf(xcb_keycode_t keycode) const;
    // The modifier bit a keysym is bound to, 0 when it is bound to none.
    std::uint16_t maskOfKeysym(std::uint32_t keysym) const;

    // Alt (Option) and Super (Command), resolved from the keysyms, with Mod1
    // and Mod4 when the layout binds them nowhere.
    std::uint16_t altMask() const;
    std::uint16_t superMask() const;
    // CapsLock and NumLock: the bits that never change a decision.
    std::uint16_t lockMask() const;
    // Every combination of the lock bits, the empty one first.
    std::vector<std::uint16_t> lockCombinations() const;
    // The core's event flags for an X modifier state; lock bits are dropped.
    std::uint64_t eventFlagsOf(std::uint16_t state) const;

private:
    std::uint16_t maskOfKeysymLocked(std::uint32_t keysym) const;
    std::optional<xcb_keycode_t> keycodeOfLocked(std::uint32_t keysym) const;

    mutable std::mutex mutex_;
    xcb_keycode_t minKeycode_ = 8;
    int keysymsPerKeycode_ = 0;
    std::vector<std::uint32_t> keysyms_;
    // Row i holds the keycodes of modifier bit (1 << i): Shift, Lock, Control, Mod1..Mod5.
    std::array<std::vector<xcb_keycode_t>, 8> modifierRows_;
};

}  // namespace vistrel::x11

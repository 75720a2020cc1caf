/*
 * Keeps a local copy of the server's keysym table and modifier rows, and answers lookups from it
 * without asking the server again. reload() fills the copy, and until it has succeeded once,
 * keysym lookups find nothing and the Alt and Super masks use their fallbacks. Public members lock
 * mutex_ and leave shared work to the helpers ending in Locked, which expect the lock to be held
 * already.
 */
#include "x11/X11KeyboardMap.hpp"

#include <algorithm>

#include <X11/keysym.h>

#include "platform/KeyboardEvent.hpp"
#include "x11/XConnection.hpp"
#include "x11/XReply.hpp"

namespace vistrel::x11 {

bool X11KeyboardMap::reload(const XConnection& c) {
    const xcb_setup_t* setup = xcb_get_setup(c.get());
    const xcb_keycode_t first = setup->min_keycode;
    // Both ends are included: keycodes 8 to 255 make 248 entries, which fits the one-byte count of
    // the request.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto keyCookie = xcb_get_keyboard_mapping(c.get(), first, static_cast<std::uint8_t>(count));
    auto modCookie = xcb_get_modifier_mapping(c.get());
    // Both requests were sent above before either reply is awaited, so they share a round trip.
    auto keys = fetchReply(c.get(), xcb_get_keyboard_mapping_reply, keyCookie);
    auto mods = fetchReply(c.get(), xcb_get_modifier_mapping_reply, modCookie);
    // Returning before any member is touched keeps the previous mapping usable when a reply fails.
    if (!keys || !mods) return false;

    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(keys.get());
    const int symCount = xcb_get_keyboard_mapping_keysyms_length(keys.get());
    const xcb_keycode_t* modCodes = xcb_get_modifier_mapping_keycodes(mods.get());
    const int perModifier = mods->keycodes_per_modifier;

    // The lock is taken only after the replies are in, so lookups on other threads do not wait for
    // the server.
    std::lock_guard lock(mutex_);
    minKeycode_ = first;
    keysymsPerKeycode_ = keys->keysyms_per_keycode;
    keysyms_.assign(syms, syms + symCount);
    for (int row = 0; row < 8; ++row) {
        auto& codes = modifierRows_[static_cast<std::size_t>(row)];
        codes.clear();
        for (int i = 0; i < perModifier; ++i) {
            // The rows lie one after another in a flat array: with 4 keycodes per modifier, row 2
            // (Control) is entries 8 to 11. A zero is an unused slot, not a key.
            const xcb_keycode_t k = modCodes[row * perModifier + i];
            if (k != 0) codes.push_back(k);
        }
    }
    return true;
}

// The caller must hold mutex_, which is not recursive, so this must not call a public member that
// locks.
std::optional<xcb_keycode_t> X11KeyboardMap::keycodeOfLocked(std::uint32_t keysym) const {
    if (keysymsPerKeycode_ <= 0) return std::nullopt;
    const std::size_t per = static_cast<std::size_t>(keysymsPerKeycode_);
    // Prefer the key that has the keysym at its first level (XKeysymToKeycode does the same).
    for (std::size_t level = 0; level < per; ++level) {
        // The level is the outer loop, so all keys are tried at one level before the next. With 7
        // keysyms per key and a lowest keycode of 8, a match at index 15 is level 1 of entry 2,
        // keycode 10.
        for (std::size_t i = 0; i * per + level < keysyms_.size(); ++i) {
            if (keysyms_[i * per + level] == keysym) return static_cast<xcb_keycode_t>(minKeycode_ + i);
        }
    }
    return std::nullopt;
}

std::optional<xcb_keycode_t> X11KeyboardMap::keycodeOf(std::uint32_t keysym) const {
    std::lock_guard lock(mutex_);
    return keycodeOfLocked(keysym);
}

std::uint32_t X11KeyboardMap::keysymOf(xcb_keycode_t keycode) const {
    std::lock_guard lock(mutex_);
    if (keycode < minKeycode_ || keysymsPerKeycode_ <= 0) return 0;
    // This is the first-level slot of the key: keycode 10 with a minimum of 8 and 7 keysyms per
    // key gives index 14. Keycodes outside the table give 0.
    const std::size_t index = static_cast<std::size_t>(keycode - minKeycode_) * keysymsPerKeycode_;
    return index < keysyms_.size() ? keysyms_[index] : 0;
}

// Collects the bits of all rows that list the key, whereas maskOfKeysymLocked stops at the lowest
// one.
std::uint16_t X11KeyboardMap::modifierBitsOf(xcb_keycode_t keycode) const {
    std::lock_guard lock(mutex_);
    std::uint16_t bits = 0;
    for (std::size_t row = 0; row < 8; ++row) {
        const auto& codes = modifierRows_[row];
        if (std::find(codes.begin(), codes.end(), keycode) != codes.end()) bits |= static_cast<std::uint16_t>(1u << row);
    }
    return bits;
}

std::uint16_t X11KeyboardMap::maskOfKeysymLocked(std::uint32_t keysym) const {
    const auto code = keycodeOfLocked(keysym);
    if (!code) return 0;
    for (std::size_t row = 0; row < 8; ++row) {
        const auto& codes = modifierRows_[row];
        if (std::find(codes.begin(), codes.end(), *code) != codes.end()) return static_cast<std::uint16_t>(1u << row);
    }
    return 0;
}

std::uint16_t X11KeyboardMap::maskOfKeysym(std::uint32_t keysym) const {
    std::lock_guard lock(mutex_);
    return maskOfKeysymLocked(keysym);
}

std::uint16_t X11KeyboardMap::altMask() const {
    std::lock_guard lock(mutex_);
    const std::uint16_t m = maskOfKeysymLocked(XK_Alt_L);
    // A mask of 0 would turn an Alt hot key into the bare key, hence the fallback bit.
    return m ? m : static_cast<std::uint16_t>(XCB_MOD_MASK_1);
}

std::uint16_t X11KeyboardMap::superMask() const {
    std::lock_guard lock(mutex_);
    const std::uint16_t m = maskOfKeysymLocked(XK_Super_L);
    return m ? m : static_cast<std::uint16_t>(XCB_MOD_MASK_4);
}

std::uint16_t X11KeyboardMap::lockMask() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | maskOfKeysymLocked(XK_Num_Lock));
}

std::vector<std::uint16_t> X11KeyboardMap::lockCombinations() const {
    std::uint16_t numLock = 0;
    {
        std::lock_guard lock(mutex_);
        numLock = maskOfKeysymLocked(XK_Num_Lock);
    }
    std::vector<std::uint16_t> out{0, XCB_MOD_MASK_LOCK};
    // With NumLock on Mod2 the result is 0, 2, 16 and 18; with NumLock unbound it is just 0 and 2.
    // The second test avoids listing the same mask twice when NumLock shares the Lock bit.
    if (numLock && numLock != XCB_MOD_MASK_LOCK) {
        out.push_back(numLock);
        out.push_back(static_cast<std::uint16_t>(numLock | XCB_MOD_MASK_LOCK));
    }
    return out;
}

std::uint64_t X11KeyboardMap::eventFlagsOf(std::uint16_t state) const {
    // altMask() and superMask() each take the lock, so it must not be held here.
    const std::uint16_t alt = altMask();
    const std::uint16_t super = superMask();
    std::uint64_t flags = 0;
    if (state & XCB_MOD_MASK_SHIFT) flags |= EventFlags::shift;
    if (state & XCB_MOD_MASK_CONTROL) flags |= EventFlags::control;
    if (state & alt) flags |= EventFlags::option;
    if (state & super) flags |= EventFlags::command;
    return flags;
}

}  // namespace vistrel::x11

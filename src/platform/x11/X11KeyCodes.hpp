#pragma once

#include <cstdint>
#include <optional>

namespace vistrel::x11 {

// The core's virtual key codes (US layout positions) and X keysyms, from one
// table. Keysyms are compared in their unshifted, lower-case form.
namespace X11KeyCodes {

std::optional<std::uint16_t> virtualKeyOf(std::uint32_t keysym);
std::optional<std::uint32_t> keysymOf(std::uint16_t virtualKey);

// The X keycode of the key left of 1 on a keyboard whose keycodes follow the
// kernel's event codes (every current X server): bound when a layout has no
// keysym for the grave accent.
inline constexpr std::uint8_t kTildeKeyX = 49;
// A key with no virtual code of its own; the core names none of them.
inline constexpr std::uint16_t kUnmappedVirtualKey = 0xFFFF;

}  // namespace X11KeyCodes
}  // namespace vistrel::x11

#pragma once

#include <cstdint>
#include <string>

namespace vistrel {

// A key combination as a PC keyboard labels it, for logs and help texts:
// "F3", "Alt+F3", "Ctrl+Shift+I", "Ctrl+`". The key is a virtual key code
// (KeyCode) and the modifiers a HotKeyModifiers mask; a key the core does
// not name reads "key N".
std::string hotKeyName(std::uint16_t virtualKey, std::uint32_t modifiers);

}  // namespace vistrel

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vistrel {

class StageCommands;
struct ControlHooks;

// One system-wide shortcut: its identity, where it sits on the keyboard, and
// what a press does. Registration, dispatch and the F3 fallback all read this
// one table.
struct HotKeyRow {
    std::uint32_t id = 0;          // 1...15, the order of registration
    std::uint16_t keyCode = 0;     // virtual key code (US layout position)
    std::uint32_t modifiers = 0;   // HotKeyModifiers mask
    // Runs on the main thread with the store already created.
    void (*action)(StageCommands& commands, const ControlHooks& hooks) = nullptr;
};

// The four-character signature every registration carries ("VSTR").
inline constexpr std::uint32_t kHotKeySignature = 0x56535452;

inline constexpr std::uint32_t kHotKeyF3 = 11;
inline constexpr std::uint32_t kHotKeyShiftF3 = 12;
inline constexpr std::uint32_t kHotKeyOptF3 = 13;
inline constexpr std::uint32_t kHotKeyCaretTracking = 14;
inline constexpr std::uint32_t kHotKeyScaling = 15;
inline constexpr std::size_t kHotKeyCount = 15;

// In registration order.
const std::array<HotKeyRow, kHotKeyCount>& hotKeyTable();
// The row with this ID; null for IDs outside 1...15.
const HotKeyRow* findHotKey(std::uint32_t id);

}  // namespace vistrel

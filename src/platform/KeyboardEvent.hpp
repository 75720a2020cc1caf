#pragma once

#include <cstdint>

namespace vistrel {

// Event-flag bits the core decides on. Lock modifiers are never set here.
namespace EventFlags {
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t control = 0x40000;
inline constexpr std::uint64_t option = 0x80000;   // Alt on X11
inline constexpr std::uint64_t command = 0x100000;  // Super on X11
inline constexpr std::uint64_t deviceIndependentMask = shift | control | option | command;
}  // namespace EventFlags

// Virtual key codes (US layout positions) the core names.
namespace KeyCode {
inline constexpr std::uint16_t s = 1;
inline constexpr std::uint16_t c = 8;
inline constexpr std::uint16_t equal = 24;
inline constexpr std::uint16_t minus = 27;
inline constexpr std::uint16_t zero = 29;
inline constexpr std::uint16_t i = 34;
inline constexpr std::uint16_t p = 35;
inline constexpr std::uint16_t space = 49;
inline constexpr std::uint16_t grave = 50;
inline constexpr std::uint16_t escape = 53;
inline constexpr std::uint16_t f3 = 99;
inline constexpr std::uint16_t leftArrow = 123;
inline constexpr std::uint16_t rightArrow = 124;
inline constexpr std::uint16_t downArrow = 125;
inline constexpr std::uint16_t upArrow = 126;
}  // namespace KeyCode

// A keyboard event as a global observer or the F3 fallback sees it.
struct KeyboardEvent {
    enum class Type { keyDown, keyUp, flagsChanged };

    Type type = Type::keyDown;
    std::uint16_t keyCode = 0;
    std::uint64_t flags = 0;  // EventFlags bits held, after this event
    bool autorepeat = false;

    friend bool operator==(const KeyboardEvent&, const KeyboardEvent&) = default;
};

}  // namespace vistrel

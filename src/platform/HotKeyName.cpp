/*
 * Builds the readable name of a hot key by joining a prefix for each modifier bit set with a label
 * looked up from the key code.
 */
#include "platform/HotKeyName.hpp"

#include <utility>

#include "platform/GlobalHotKeyService.hpp"
#include "platform/KeyboardEvent.hpp"

namespace vistrel {

namespace {

std::string keyLabel(std::uint16_t virtualKey) {
    static constexpr std::pair<std::uint16_t, const char*> kLabels[] = {
        {KeyCode::s, "S"},           {KeyCode::c, "C"},
        {KeyCode::equal, "="},       {KeyCode::minus, "-"},
        {KeyCode::zero, "0"},        {KeyCode::i, "I"},
        {KeyCode::p, "P"},
        {KeyCode::space, "Space"},   {KeyCode::grave, "`"},
        {KeyCode::escape, "Escape"}, {KeyCode::f3, "F3"},
        {KeyCode::leftArrow, "Left"}, {KeyCode::rightArrow, "Right"},
        {KeyCode::downArrow, "Down"}, {KeyCode::upArrow, "Up"},
    };
    for (const auto& [code, label] : kLabels) {
        if (code == virtualKey) return label;
    }
    // The code is written in decimal, so 36, which has no entry above, gives "key 36".
    return "key " + std::to_string(virtualKey);
}

}  // namespace

std::string hotKeyName(std::uint16_t virtualKey, std::uint32_t modifiers) {
    // The order a PC keyboard's own labels use.
    static constexpr std::pair<std::uint32_t, const char*> kModifiers[] = {
        {HotKeyModifiers::control, "Ctrl+"},
        {HotKeyModifiers::option, "Alt+"},
        {HotKeyModifiers::shift, "Shift+"},
        {HotKeyModifiers::command, "Super+"},
    };
    std::string name;
    // Table order decides the text, not bit value: 2304 (2048 + 256) with key 49 gives
    // "Alt+Super+Space". Bits outside the table add nothing, so an EventFlags mask would yield no
    // prefix.
    for (const auto& [bit, label] : kModifiers) {
        if (modifiers & bit) name += label;
    }
    return name + keyLabel(virtualKey);
}

}  // namespace vistrel

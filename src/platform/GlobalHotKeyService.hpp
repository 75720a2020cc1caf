#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/KeyboardEvent.hpp"

namespace vistrel {

// Hot-key modifier masks (distinct from the event flags).
namespace HotKeyModifiers {
inline constexpr std::uint32_t command = 256;
inline constexpr std::uint32_t shift = 512;
inline constexpr std::uint32_t option = 2048;
inline constexpr std::uint32_t control = 4096;
}  // namespace HotKeyModifiers

// The outcome of one registration: status 0 on success, otherwise the
// platform's error code (on X11 the X error, 10 = BadAccess when another
// client holds the combination). The reference is present only on success.
struct HotKeyRegistration {
    std::int32_t status = 0;
    std::optional<std::uint64_t> reference;
};

// Whether a keyboard tap lets an event travel on or swallows it.
enum class InputVerdict { pass, consume };

// System-wide hot keys, and a keyboard tap for when a hot key is taken.
// Main thread only; handlers are called on the main thread.
class GlobalHotKeyService {
public:
    using PressHandler = std::function<void(std::uint32_t hotKeyID)>;
    using KeyHookHandler = std::function<InputVerdict(const KeyboardEvent&)>;

    virtual ~GlobalHotKeyService() = default;

    // The one press handler; replaces any earlier one. Empty removes it.
    virtual void setPressHandler(PressHandler handler) = 0;
    virtual HotKeyRegistration registerHotKey(std::uint32_t hotKeyID, std::uint16_t keyCode,
                                              std::uint32_t modifiers) = 0;
    virtual void unregisterHotKey(std::uint64_t reference) = 0;

    // Installs a keyboard tap on key presses and releases. False when it
    // cannot be created. Where the platform cannot swallow keys,
    // canHookConsume() is false and a consume verdict only stops the tap's own
    // further processing.
    virtual bool installKeyboardHook(KeyHookHandler handler) = 0;
    virtual bool canHookConsume() const = 0;
};

}  // namespace vistrel

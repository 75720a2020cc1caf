#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <xcb/xcb.h>

#include "platform/GlobalHotKeyService.hpp"
#include "platform/LifetimeToken.hpp"

namespace vistrel {
class MainQueue;
}

namespace vistrel::x11 {

class X11EventThread;

// Global hot keys as core key grabs on the root window, one per combination
// of the lock modifiers, so CapsLock and NumLock never hide a press. A grab
// another client holds fails with BadAccess (10), which is the registration's
// status. Grabs follow the keyboard map: after a mapping change every hot key
// is grabbed again on its new keycode.
//
// While another client holds the keyboard (an open menu, a drag and drop), no
// passive grab fires. The raw key events still arrive, so a raw press of a
// registered combination that no core press follows is taken as the hot key
// itself, and the log says which window held the keyboard. Without raw
// events that cannot work, and the log says so once.
//
// The keyboard tap is an observer of XInput 2 raw events: X11 has no way to
// take a key away from the client that grabbed it, so canHookConsume() is false.
//
// Main thread only; presses and tap events are handed to the main queue. The
// event thread must be stopped before this object is destroyed.
class X11HotKeys final : public GlobalHotKeyService {
public:
    X11HotKeys(X11EventThread& events, MainQueue& queue);
    ~X11HotKeys() override;
    X11HotKeys(const X11HotKeys&) = delete;
    X11HotKeys& operator=(const X11HotKeys&) = delete;

    void setPressHandler(PressHandler handler) override;
    HotKeyRegistration registerHotKey(std::uint32_t hotKeyID, std::uint16_t keyCode,
                                      std::uint32_t modifiers) override;
    void unregisterHotKey(std::uint64_t reference) override;
    bool installKeyboardHook(KeyHookHandler handler) override;
    bool canHookConsume() const override { return false; }

private:
    struct Registration {
        std::uint32_t hotKeyID = 0;
        std::uint16_t virtualKey = 0;
        std::uint32_t modifiers = 0;
        std::optional<xcb_keycode_t> keycode;  // absent while the layout has no such key
        std::uint16_t xModifiers = 0;
    };
    // Handlers live here so that work already queued can outlive this object.
    struct Handlers {
        PressHandler press;
        KeyHookHandler tap;
    };

    std::optional<xcb_keycode_t> keycodeFor(std::uint16_t virtualKey) const;
    std::uint16_t xModifiersOf(std::uint32_t modifiers) const;
    // The first error of the lock-variant grabs, 0 when all succeeded. On
    // failure the variants that did succeed are released again.
    std::uint8_t grabVariants(xcb_keycode_t keycode, std::uint16_t modifiers);
    void ungrabVariants(xcb_keycode_t keycode, std::uint16_t modifiers);
    void regrabAfterMappingChange();
    void onEvent(const xcb_generic_event_t& event);  // event thread
    void onRawKey(const KeyboardEvent& event);       // event thread
    void onMarker(std::uint32_t token);              // event thread
    std::string keyboardHolder() const;              // event thread
    bool isAutoRepeat(const xcb_key_press_event_t& key);  // event thread

    X11EventThread& events_;
    MainQueue& queue_;
    std::shared_ptr<Handlers> handlers_ = std::make_shared<Handlers>();
    LifetimeToken lifetime_;
    bool tapInstalled_ = false;

    std::mutex mutex_;
    std::map<std::uint64_t, Registration> registrations_;
    std::uint64_t nextReference_ = 1;

    // Event thread only: the last release, to recognise server auto-repeat
    // where no raw events tell it (a release and a press with one timestamp).
    xcb_keycode_t lastReleaseKey_ = 0;
    xcb_timestamp_t lastReleaseTime_ = 0;
    // Raw presses of each key when its hot key last saw a core press.
    std::array<std::uint32_t, 256> rawPressesSeen_{};  // event thread
    // Raw presses of hot keys waiting to learn whether their grab fired:
    // the marker's token, the hot key and whether its core press came.
    struct AwaitedPress {
        std::uint32_t hotKeyID = 0;
        xcb_keycode_t keycode = 0;
        bool corePressSeen = false;
    };
    std::map<std::uint32_t, AwaitedPress> awaited_;  // event thread
    std::uint32_t nextToken_ = 1;                     // event thread
};

}  // namespace vistrel::x11

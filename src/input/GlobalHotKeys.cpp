/*
 * Registers the hotkey table with the desktop service and turns each press into a call of onHotKey
 * on the main queue. Presses arrive by two paths, the service's press handler and the F3 keyboard
 * hook, and both end in handOff. The three F3 flags link them: registerHotKey writes them, and the
 * hook and the retries read them to see which variants still need help. Callbacks hold a weak
 * watch on lifetime_ and test it before they touch the object.
 */
#include "input/GlobalHotKeys.hpp"
#include "input/LegacyHotkeyRepair.hpp"

#include <iostream>

#include "input/HotKeyTable.hpp"
#include "platform/DesktopAccessibility.hpp"
#include "platform/HotKeyName.hpp"
#include "platform/MainQueue.hpp"
#include "platform/Platform.hpp"

namespace vistrel {

// The platform's services are read on the first call only, so the platform has to be installed
// before it.
GlobalHotKeys& GlobalHotKeys::shared() {
    // Never destroyed: registrations and the tap live as long as the process.
    static auto* instance = new GlobalHotKeys(Services{
        Platform::current().hotKeys, Platform::current().accessibility, Platform::current().mainQueue});
    return *instance;
}

GlobalHotKeys::GlobalHotKeys(Services services) : services_(services) {}

GlobalHotKeys::~GlobalHotKeys() = default;

void GlobalHotKeys::registerAll() {
    // Comes first because refs_ holds the only handles for removing the earlier registrations.
    unregisterAll();
    // Cleared here because unregisterAll leaves the flags alone; without a service they stay
    // false.
    f3Registered_ = false;
    shiftF3Registered_ = false;
    optF3Registered_ = false;
    if (!services_.hotKeys) return;
    services_.hotKeys->setPressHandler([this, alive = lifetime_.watch()](std::uint32_t id) {
        if (!alive.expired()) handOff(id);
    });
    handlerInstalled_ = true;
    // The press handler is already in place, so a key pressed right after its registration is not
    // lost.
    for (const HotKeyRow& row : hotKeyTable()) registerHotKey(row.id, row.keyCode, row.modifiers);
}

void GlobalHotKeys::unregisterAll() {
    if (!services_.hotKeys) return;
    for (std::uint64_t reference : refs_) services_.hotKeys->unregisterHotKey(reference);
    refs_.clear();
    if (handlerInstalled_) {
        services_.hotKeys->setPressHandler(nullptr);
        handlerInstalled_ = false;
    }
}

void GlobalHotKeys::registerHotKey(std::uint32_t id, std::uint32_t keyCode, std::uint32_t modifiers) {
    const HotKeyRegistration result =
        services_.hotKeys->registerHotKey(id, static_cast<std::uint16_t>(keyCode), modifiers);
    std::cout << "[Vistrel] Hotkey ID=" << id << " " << hotKeyName(static_cast<std::uint16_t>(keyCode), modifiers)
              << " -> status=" << result.status << std::endl;
    const bool ok = result.status == 0;
    // A success without a reference still counts as registered, but leaves nothing to unregister
    // later.
    if (ok && result.reference) refs_.push_back(*result.reference);
    // Only the F3 family has flags; for other IDs a failure shows in the log alone.
    if (id == kHotKeyF3) f3Registered_ = ok;
    if (id == kHotKeyShiftF3) shiftF3Registered_ = ok;
    if (id == kHotKeyOptF3) optF3Registered_ = ok;
}

void GlobalHotKeys::ensureF3Bound() {
    if (f3Registered_ && shiftF3Registered_ && optF3Registered_) return;
    installF3FallbackHookIfNeeded();
    if (!services_.mainQueue) return;
    // The retries never touch the tap: a registration that succeeds flips its
    // flag, and from then on the tap lets that variant through to the real hotkey.
    const LifetimeToken::Watch alive = lifetime_.watch();
    // Both retries are scheduled now but read the flags when they run, so the one at 2.2 seconds
    // skips what the one at 0.8 has gained.
    for (double delay : {kFirstRetryDelay, kSecondRetryDelay}) {
        services_.mainQueue->asyncAfter(delay, [this, alive] {
            if (!alive.expired()) retryF3Registrations();
        });
    }
}

void GlobalHotKeys::retryF3Registrations() {
    if (!services_.hotKeys) return;
    for (std::uint32_t id : {kHotKeyF3, kHotKeyShiftF3, kHotKeyOptF3}) {
        const bool registered = id == kHotKeyF3 ? f3Registered_ : id == kHotKeyShiftF3 ? shiftF3Registered_ : optF3Registered_;
        if (registered) continue;
        const HotKeyRow* row = findHotKey(id);
        // The row is used untested, so all three F3 IDs must stay in the hotkey table.
        registerHotKey(row->id, row->keyCode, row->modifiers);
    }
}

void GlobalHotKeys::installF3FallbackHookIfNeeded() {
    // Trust is read once: granting it later does not bring the fallback.
    if (fallbackHookInstalled_ || !services_.hotKeys) return;
    if (!services_.accessibility || !services_.accessibility->isProcessTrusted()) return;
    const LifetimeToken::Watch alive = lifetime_.watch();
    // Once this object is gone the hook lets every key pass, so F3 is not swallowed with nobody to
    // act on it.
    const bool installed = services_.hotKeys->installKeyboardHook([this, alive](const KeyboardEvent& event) {
        return alive.expired() ? InputVerdict::pass : onInputEvent(event);
    });
    if (!installed) return;
    // Set only after success, so a later call may try again after a failed install.
    fallbackHookInstalled_ = true;
    std::cout << "[Vistrel] Enabled the XInput2 key-listener fallback for F3" << std::endl;
}

std::optional<std::uint32_t> GlobalHotKeys::f3HookClaim(const KeyboardEvent& event, F3Flags registered) {
    if (event.type == KeyboardEvent::Type::flagsChanged || event.keyCode != KeyCode::f3) return std::nullopt;
    // Ctrl+F3 and Cmd+F3 belong to the desktop and other programs.
    if (event.flags & (EventFlags::control | EventFlags::command)) return std::nullopt;
    const bool option = event.flags & EventFlags::option;
    const bool shift = event.flags & EventFlags::shift;
    // Option and Shift together match none of the three variants.
    if (option && shift) return std::nullopt;
    // A variant is claimed only while its own registration is missing. With f3 true and shiftF3
    // false, plain F3 passes and Shift+F3 is claimed.
    if (option) return registered.optF3 ? std::nullopt : std::optional(kHotKeyOptF3);
    if (shift) return registered.shiftF3 ? std::nullopt : std::optional(kHotKeyShiftF3);
    return registered.f3 ? std::nullopt : std::optional(kHotKeyF3);
}

InputVerdict GlobalHotKeys::onInputEvent(const KeyboardEvent& event) {
    // The flags are read at each event, so a successful retry takes effect with the next key.
    const auto claimed = f3HookClaim(event, {f3Registered_, shiftF3Registered_, optF3Registered_});
    if (!claimed) return InputVerdict::pass;
    // A held key acts once: auto-repeats and the release are swallowed without an action.
    if (event.type == KeyboardEvent::Type::keyDown && !event.autorepeat) handOff(*claimed);
    return InputVerdict::consume;
}

void GlobalHotKeys::handOff(std::uint32_t id) {
    // Without a main queue the press is dropped, not run inline.
    if (!services_.mainQueue) return;
    const LifetimeToken::Watch alive = lifetime_.watch();
    services_.mainQueue->async([this, alive, id] {
        // onHotKey is looked up when the task runs, so a callback replaced in the meantime gets
        // the press.
        if (!alive.expired() && onHotKey) onHotKey(id);
    });
}

// The namespace is spelled out because the bare name would call this method again without end.
void GlobalHotKeys::healLegacyF3SpaceLatch() { vistrel::healLegacyF3SpaceLatch(); }

}  // namespace vistrel

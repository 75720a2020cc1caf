#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/GlobalHotKeyService.hpp"
#include "platform/LifetimeToken.hpp"

namespace vistrel {

class DesktopAccessibility;
class MainQueue;

// Vistrel's thirteen system-wide shortcuts. It registers the hotkey table
// with the desktop's hot-key service and hands every press, as its ID, to
// onHotKey on the main queue. The F3 family is the main gesture and is often
// taken by another program, so it gets a second path: two retries shortly
// after launch, and a keyboard tap that claims F3 itself for every variant
// whose registration did not succeed.
//
// Main thread only. Neither the press handler nor the tap runs an action
// inline: both post it to the main queue and return, so a slow action never
// holds up the platform's event delivery.
class GlobalHotKeys {
public:
    using HotKeyCallback = std::function<void(std::uint32_t hotKeyID)>;

    struct Services {
        GlobalHotKeyService* hotKeys = nullptr;
        DesktopAccessibility* accessibility = nullptr;  // null: never trusted, so no fallback tap
        MainQueue* mainQueue = nullptr;
    };

    static constexpr double kFirstRetryDelay = 0.8;
    static constexpr double kSecondRetryDelay = 2.2;

    // The process-wide manager over the installed platform, created on first use.
    static GlobalHotKeys& shared();

    explicit GlobalHotKeys(Services services);
    ~GlobalHotKeys();
    GlobalHotKeys(const GlobalHotKeys&) = delete;
    GlobalHotKeys& operator=(const GlobalHotKeys&) = delete;

    // The dispatcher; the application sets it once before registerAll().
    HotKeyCallback onHotKey;

    // Drops every earlier registration, installs the press handler and
    // registers the whole hotkey table in ID order, logging each attempt.
    void registerAll();
    // Removes every registration and the press handler. The F3 flags and the
    // fallback tap stay as they are.
    void unregisterAll();
    // The F3 safety net; called once after registerAll(). With all three F3
    // variants registered it does nothing; otherwise it installs the fallback
    // tap (once, and only with accessibility trust) and schedules the retries.
    void ensureF3Bound();
    // Repairs a legacy automation configuration that claims F3, so the
    // registrations that follow can get the key. Called just before registerAll().
    void healLegacyF3SpaceLatch();

    bool f3Registered() const { return f3Registered_; }
    bool shiftF3Registered() const { return shiftF3Registered_; }
    bool optF3Registered() const { return optF3Registered_; }
    bool hasFallbackTap() const { return fallbackHookInstalled_; }

    // The hotkey ID the fallback tap claims this event for, or nothing to let
    // it through. Pure: it reads only the event and the three flags.
    struct F3Flags {
        bool f3 = false;
        bool shiftF3 = false;
        bool optF3 = false;
    };
    static std::optional<std::uint32_t> f3HookClaim(const KeyboardEvent& event, F3Flags registered);

private:
    // `register` is a reserved word in C++, hence the longer name.
    void registerHotKey(std::uint32_t id, std::uint32_t keyCode, std::uint32_t modifiers);
    void installF3FallbackHookIfNeeded();
    InputVerdict onInputEvent(const KeyboardEvent& event);
    void retryF3Registrations();
    // Posts onHotKey(id) to the main queue.
    void handOff(std::uint32_t id);

    // The guard that scheduled work and platform callbacks hold weakly.
    LifetimeToken lifetime_;
    Services services_;
    std::vector<std::uint64_t> refs_;
    bool handlerInstalled_ = false;
    bool fallbackHookInstalled_ = false;
    bool f3Registered_ = false;
    bool shiftF3Registered_ = false;
    bool optF3Registered_ = false;
};

}  // namespace vistrel

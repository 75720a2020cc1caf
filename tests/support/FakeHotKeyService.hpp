#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "ContractLog.hpp"
#include "platform/GlobalHotKeyService.hpp"
#include "platform/MainQueue.hpp"

namespace vistrel::testing {

// A desktop hot-key service that keeps its registrations in memory. A test
// can make any combination refuse (with any status, as when another program
// owns it), press a registered hot key and feed keyboard events to the tap.
// It checks the contract: main thread only, no unregistration of a reference
// it never gave out or already released, no press handler removed while
// registrations depend on it, at most one tap.
class FakeHotKeyService final : public GlobalHotKeyService {
public:
    struct Registration {
        std::uint32_t id = 0;
        std::uint16_t keyCode = 0;
        std::uint32_t modifiers = 0;
        std::int32_t status = 0;
        friend bool operator==(const Registration&, const Registration&) = default;
    };

    explicit FakeHotKeyService(const MainQueue& queue) : queue_(queue) {}

    void setPressHandler(PressHandler handler) override;
    HotKeyRegistration registerHotKey(std::uint32_t hotKeyID, std::uint16_t keyCode, std::uint32_t modifiers) override;
    void unregisterHotKey(std::uint64_t reference) override;
    bool installKeyboardHook(KeyHookHandler handler) override;
    bool canHookConsume() const override { return true; }

    // ---- the test's side ----
    // Later registrations of this combination answer with the status (non-zero refuses).
    void refuse(std::uint16_t keyCode, std::uint32_t modifiers, std::int32_t status = 10);
    void allow(std::uint16_t keyCode, std::uint32_t modifiers);
    void setHookAvailable(bool available) { tapAvailable_ = available; }

    // The press of a held combination, as the desktop delivers it: to the
    // press handler, with the registration's ID. False when nothing holds it.
    bool press(std::uint16_t keyCode, std::uint32_t modifiers);
    // A press carrying any ID, as a malformed or foreign event would.
    void pressID(std::uint32_t hotKeyID);
    // Feeds the tap; pass when there is none.
    InputVerdict tapEvent(const KeyboardEvent& event);

    // Every registration attempt, in order, with its answer.
    const std::vector<Registration>& attempts() const { return attempts_; }
    // The combinations held right now, by ID.
    std::vector<std::uint32_t> heldIDs() const;
    int unregistrations() const { return unregistrations_; }
    int handlerInstalls() const { return handlerInstalls_; }
    bool hasPressHandler() const { return static_cast<bool>(press_); }
    int tapInstalls() const { return tapInstalls_; }
    bool hasTap() const { return static_cast<bool>(tap_); }
    const ContractLog& contract() const { return contract_; }

private:
    const MainQueue& queue_;
    ContractLog contract_;
    PressHandler press_;
    KeyHookHandler tap_;
    bool tapAvailable_ = true;
    std::map<std::tuple<std::uint16_t, std::uint32_t>, std::int32_t> refusals_;
    std::map<std::uint64_t, Registration> held_;
    std::vector<Registration> attempts_;
    std::uint64_t nextReference_ = 100;
    int unregistrations_ = 0;
    int handlerInstalls_ = 0;
    int tapInstalls_ = 0;
};

}  // namespace vistrel::testing

/*
 * Registrations pass from an attempt into a map keyed by a growing reference, and that map decides
 * which presses reach the press handler and which new registrations are refused. The methods that
 * replace a desktop call first check the main thread, while the test's own controls skip that
 * check. Contract breaches are logged and the call still runs on, so a test sees both the breach
 * and its effect.
 */
#include "FakeHotKeyService.hpp"

#include <string>

namespace vistrel::testing {

void FakeHotKeyService::setPressHandler(PressHandler handler) {
    contract_.requireMainThread(queue_, "setPressHandler");
    if (handler) ++handlerInstalls_;
    if (!handler && !held_.empty()) contract_.record("press handler removed while hot keys are still registered");
    press_ = std::move(handler);
}

HotKeyRegistration FakeHotKeyService::registerHotKey(std::uint32_t hotKeyID, std::uint16_t keyCode,
                                                     std::uint32_t modifiers) {
    contract_.requireMainThread(queue_, "registerHotKey");
    Registration attempt{hotKeyID, keyCode, modifiers, 0};
    // A set refusal wins over the taken check below: with status 5 set for a combination already
    // held, the answer stays 5, not 10.
    if (auto it = refusals_.find({keyCode, modifiers}); it != refusals_.end()) attempt.status = it->second;
    for (const auto& [reference, held] : held_) {
        // The desktop itself refuses a combination that is already taken.
        if (attempt.status == 0 && held.keyCode == keyCode && held.modifiers == modifiers) attempt.status = 10;
    }
    // Stored before the refusal returns, so refused attempts are listed too; only successful ones
    // use up a reference, the first being 100.
    attempts_.push_back(attempt);
    if (attempt.status != 0) return {attempt.status, std::nullopt};
    const std::uint64_t reference = nextReference_++;
    held_[reference] = attempt;
    return {0, reference};
}

void FakeHotKeyService::unregisterHotKey(std::uint64_t reference) {
    contract_.requireMainThread(queue_, "unregisterHotKey");
    ++unregistrations_;
    if (held_.erase(reference) == 0) {
        contract_.record("unregisterHotKey with reference " + std::to_string(reference) + " that is not held");
    }
}

bool FakeHotKeyService::installKeyboardHook(KeyHookHandler handler) {
    contract_.requireMainThread(queue_, "installKeyboardHook");
    if (!tapAvailable_) return false;
    if (tap_) contract_.record("a second keyboard tap installed");
    ++tapInstalls_;
    tap_ = std::move(handler);
    return true;
}

void FakeHotKeyService::refuse(std::uint16_t keyCode, std::uint32_t modifiers, std::int32_t status) {
    refusals_[{keyCode, modifiers}] = status;
}

void FakeHotKeyService::allow(std::uint16_t keyCode, std::uint32_t modifiers) { refusals_.erase({keyCode, modifiers}); }

bool FakeHotKeyService::press(std::uint16_t keyCode, std::uint32_t modifiers) {
    for (const auto& [reference, held] : held_) {
        // Key code and modifiers must both match exactly; extra modifiers make it a different
        // combination.
        if (held.keyCode != keyCode || held.modifiers != modifiers) continue;
        if (press_) press_(held.id);
        // Leaves right after the handler, which may itself unregister hot keys and so change the
        // map being walked.
        return true;
    }
    return false;
}

void FakeHotKeyService::pressID(std::uint32_t hotKeyID) {
    if (press_) press_(hotKeyID);
}

InputVerdict FakeHotKeyService::tapEvent(const KeyboardEvent& event) {
    return tap_ ? tap_(event) : InputVerdict::pass;
}

std::vector<std::uint32_t> FakeHotKeyService::heldIDs() const {
    std::vector<std::uint32_t> ids;
    for (const auto& [reference, held] : held_) ids.push_back(held.id);
    return ids;
}

}  // namespace vistrel::testing

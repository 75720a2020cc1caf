#pragma once

#include <optional>
#include <vector>

#include "ContractLog.hpp"
#include "platform/StageInputHook.hpp"

namespace vistrel::testing {

// An input hook the test feeds events through. It carries an answer out as a
// platform would: the answer's copy is recorded as posted, after the
// handler's own posts. Contract checks: main thread only, no install while
// installed, no remove while removed, no delivery while removed, only marked
// posts to a real process, and no pointer event posted by the handler itself
// (those travel in the answer); verifyRemoved() flags a hook left installed.
class FakeInputHook final : public StageInputHook {
public:
    struct Posted {
        StageInputEvent event;
        std::int32_t pid = 0;
        friend bool operator==(const Posted&, const Posted&) = default;
    };

    FakeInputHook(const MainQueue& mainQueue, ContractLog& log) : mainQueue_(mainQueue), log_(log) {}

    bool install(Handler handler) override;
    void remove() override;
    void reenable() override;
    void postToProcess(const StageInputEvent& event, std::int32_t pid) override;
    std::optional<StageInputEvent> makeKeyboardEvent(std::uint16_t keyCode, KeyDirection direction) override;

    // Test controls.
    void setInstallFails(bool fails) { installFails_ = fails; }
    void setKeyboardEventsFail(bool fails) { keyboardFails_ = fails; }
    // Delivers as the desktop would and carries the answer out; the verdict,
    // or nothing when no hook is installed.
    std::optional<InputVerdict> deliver(const StageInputEvent& event);

    bool isInstalled() const { return handler_ != nullptr; }
    int installCount() const { return installCount_; }
    int reenableCount() const { return reenableCount_; }
    const std::vector<Posted>& posted() const { return posted_; }
    void clearPosted() { posted_.clear(); }
    void verifyRemoved();

private:
    void record(const Posted& post);

    const MainQueue& mainQueue_;
    ContractLog& log_;
    Handler handler_;
    bool installFails_ = false;
    bool keyboardFails_ = false;
    int installCount_ = 0;
    int reenableCount_ = 0;
    std::vector<Posted> posted_;
    bool answering_ = false;
};

}  // namespace vistrel::testing

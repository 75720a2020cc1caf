#pragma once

#include <vector>

#include "ContractLog.hpp"
#include "platform/DesktopAccessibility.hpp"
#include "platform/DesktopApplications.hpp"

namespace vistrel::testing {

// The little of the desktop's applications and accessibility a stage session
// uses: its own pid, trust, activating the target and raising its window.
// Main thread only.
class FakeStageHost final : public DesktopApplications, public DesktopAccessibility {
public:
    FakeStageHost(const MainQueue& mainQueue, ContractLog& log) : mainQueue_(mainQueue), log_(log) {}

    void setTrusted(bool trusted) { trusted_ = trusted; }
    // The capture extensions the display lacks, as an X server would name them.
    void setMissingForCapture(std::vector<std::string> names) { missingForCapture_ = std::move(names); }
    void setOwnPID(std::int32_t pid) { ownPID_ = pid; }
    const std::vector<std::int32_t>& activated() const { return activated_; }
    const std::vector<WindowElement>& raised() const { return raised_; }

    // DesktopApplications
    std::int32_t ownPID() const override { return ownPID_; }
    std::optional<RunningApplication> frontmostApplication() const override { return std::nullopt; }
    bool activate(std::int32_t pid) override;
    void observeActivations(ActivationHandler) override {}

    // DesktopAccessibility
    bool isProcessTrusted() const override;
    bool requestTrust() override { return trusted_; }
    bool preflightScreenCapture() const override { return missingForCapture_.empty(); }
    bool requestScreenCapture() override { return missingForCapture_.empty(); }
    // An untrusted host stands for a display without XTEST.
    std::vector<std::string> missingForInput() const override {
        return trusted_ ? std::vector<std::string>{} : std::vector<std::string>{"XTEST"};
    }
    std::vector<std::string> missingForCapture() const override { return missingForCapture_; }
    std::vector<WindowElement> windowsOfApplication(std::int32_t) const override { return {}; }
    std::optional<WindowElement> focusedWindowOfApplication(std::int32_t) const override { return std::nullopt; }
    std::optional<Point> position(WindowElement) const override { return std::nullopt; }
    std::optional<Size> size(WindowElement) const override { return std::nullopt; }
    void setFrame(WindowElement, Rect, FrameCompletion) override {}
    std::optional<bool> isSizeSettable(WindowElement) const override { return std::nullopt; }
    bool raise(WindowElement window) override;

private:
    const MainQueue& mainQueue_;
    ContractLog& log_;
    bool trusted_ = true;
    std::vector<std::string> missingForCapture_;
    std::int32_t ownPID_ = 4242;
    std::vector<std::int32_t> activated_;
    std::vector<WindowElement> raised_;
};

}  // namespace vistrel::testing

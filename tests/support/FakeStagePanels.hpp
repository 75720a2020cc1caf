#pragma once

#include <memory>
#include <vector>

#include "ContractLog.hpp"
#include "FakeCanvasBackend.hpp"
#include "platform/StagePanel.hpp"
#include "platform/StagePanelFactory.hpp"

namespace vistrel::testing {

// What a fake panel did; kept by the factory after the panel itself is gone.
struct FakePanelRecord {
    StagePanelKind kind = StagePanelKind::stage;
    Rect frame;
    double alpha = 1.0;
    bool onScreen = false;
    int orderFrontCount = 0;
    bool destroyed = false;
    std::shared_ptr<FakeCanvasBackend> backend;
};

// A panel that only remembers. Contract checks: main thread only; destroying
// it while on screen is a violation.
class FakeStagePanel final : public StagePanel {
public:
    FakeStagePanel(std::shared_ptr<FakePanelRecord> record, const MainQueue& mainQueue, ContractLog& log)
        : record_(std::move(record)), mainQueue_(mainQueue), log_(log) {}
    ~FakeStagePanel() override;

    StagePanelKind kind() const override { return record_->kind; }
    StageWindowLevel level() const override;
    Rect frame() const override;
    void setAlpha(double alpha) override;
    double alpha() const override;
    void orderFrontRegardless() override;
    void orderOut() override;
    bool isOnScreen() const override;
    std::shared_ptr<StageCanvasBackend> makeCanvasBackend() override;

private:
    std::shared_ptr<FakePanelRecord> record_;
    const MainQueue& mainQueue_;
    ContractLog& log_;
};

// Makes fake panels and keeps their records, in creation order.
class FakeStagePanels final : public StagePanelFactory {
public:
    FakeStagePanels(const MainQueue& mainQueue, ContractLog& log) : mainQueue_(mainQueue), log_(log) {}

    std::unique_ptr<StagePanel> makePanel(StagePanelKind kind, const Rect& bottomLeftFrame) override;

    // Main thread.
    std::vector<std::shared_ptr<FakePanelRecord>> records(StagePanelKind kind) const;
    std::shared_ptr<FakePanelRecord> last(StagePanelKind kind) const;
    int onScreenCount(StagePanelKind kind) const;
    // Records a violation for every stage or pill panel still on screen.
    void verifyStagePanelsHidden();

private:
    const MainQueue& mainQueue_;
    ContractLog& log_;
    std::vector<std::shared_ptr<FakePanelRecord>> records_;
};

}  // namespace vistrel::testing

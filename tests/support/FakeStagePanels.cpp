/*
 * Each panel shares a record with the factory that made it: the panel writes its state there, and
 * the factory answers questions from it even once the panel is gone. The records stay in creation
 * order and are never dropped, so lookups by kind also return destroyed panels.
 */
#include "FakeStagePanels.hpp"

namespace vistrel::testing {

FakeStagePanel::~FakeStagePanel() {
    // Must be read before the flag is cleared below, which keeps a destroyed panel out of the
    // on-screen counts.
    if (record_->onScreen) log_.record("a panel was destroyed while still on screen");
    record_->destroyed = true;
    record_->onScreen = false;
}

StageWindowLevel FakeStagePanel::level() const {
    // Every kind but the corner pill, the beacon included, gets the canvas level.
    return record_->kind == StagePanelKind::cornerPill ? StageWindowLevel::cornerPill : StageWindowLevel::canvas;
}

Rect FakeStagePanel::frame() const {
    log_.requireMainThread(mainQueue_, "StagePanel::frame");
    return record_->frame;
}

void FakeStagePanel::setAlpha(double alpha) {
    log_.requireMainThread(mainQueue_, "StagePanel::setAlpha");
    record_->alpha = alpha;
}

double FakeStagePanel::alpha() const {
    log_.requireMainThread(mainQueue_, "StagePanel::alpha");
    return record_->alpha;
}

void FakeStagePanel::orderFrontRegardless() {
    log_.requireMainThread(mainQueue_, "StagePanel::orderFrontRegardless");
    record_->onScreen = true;
    // Counts calls, not changes: two calls in a row give 2, and a single orderOut() still hides
    // the panel.
    ++record_->orderFrontCount;
}

void FakeStagePanel::orderOut() {
    log_.requireMainThread(mainQueue_, "StagePanel::orderOut");
    record_->onScreen = false;
}

bool FakeStagePanel::isOnScreen() const { return record_->onScreen; }

std::shared_ptr<StageCanvasBackend> FakeStagePanel::makeCanvasBackend() {
    log_.requireMainThread(mainQueue_, "StagePanel::makeCanvasBackend");
    if (record_->kind == StagePanelKind::cornerPill) log_.record("a canvas was asked of the corner pill panel");
    if (record_->backend) log_.record("a second canvas backend was asked of one panel");
    // A repeated request is logged but still served, and the record then points to the newest
    // backend.
    record_->backend = std::make_shared<FakeCanvasBackend>(mainQueue_, log_);
    return record_->backend;
}

std::unique_ptr<StagePanel> FakeStagePanels::makePanel(StagePanelKind kind, const Rect& bottomLeftFrame) {
    log_.requireMainThread(mainQueue_, "StagePanelFactory::makePanel");
    auto record = std::make_shared<FakePanelRecord>();
    record->kind = kind;
    record->frame = bottomLeftFrame;
    // The factory keeps its own share of the record, which is what lets it outlive the panel.
    records_.push_back(record);
    return std::make_unique<FakeStagePanel>(record, mainQueue_, log_);
}

std::vector<std::shared_ptr<FakePanelRecord>> FakeStagePanels::records(StagePanelKind kind) const {
    std::vector<std::shared_ptr<FakePanelRecord>> out;
    for (const auto& r : records_) {
        if (r->kind == kind) out.push_back(r);
    }
    return out;
}

std::shared_ptr<FakePanelRecord> FakeStagePanels::last(StagePanelKind kind) const {
    const auto list = records(kind);
    // The newest panel of the kind, or null when none was made.
    return list.empty() ? nullptr : list.back();
}

int FakeStagePanels::onScreenCount(StagePanelKind kind) const {
    int count = 0;
    for (const auto& r : records(kind)) count += r->onScreen ? 1 : 0;
    return count;
}

void FakeStagePanels::verifyStagePanelsHidden() {
    for (const auto& r : records_) {
        // Beacons may stay up after a stop. With one stage, one pill and one beacon on screen, two
        // violations are logged.
        if (r->onScreen && r->kind != StagePanelKind::beacon) {
            log_.record(r->kind == StagePanelKind::stage ? "the stage panel was left on screen after stop"
                                                         : "the corner pill was left on screen after stop");
        }
    }
}

}  // namespace vistrel::testing

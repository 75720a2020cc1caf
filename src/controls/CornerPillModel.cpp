/*
 * Supplies the pill's fixed button rows and turns a press into one call on the stage commands or
 * their store. A view draws the rows and hands a row's action back to press(); no state is kept
 * here besides the borrowed commands, which must outlive the model.
 */
#include "controls/CornerPillModel.hpp"

#include "model/VistrelStore.hpp"
#include "orchestration/StageCommands.hpp"

namespace vistrel {

const std::array<CornerPillModel::Button, 5>& CornerPillModel::buttons() {
    // Built once and shared by all models; the texts are literals, so views may keep references to
    // the rows.
    static const std::array<Button, 5> rows{{
        {Action::zoomOut, "-", "Zoom Out (Alt+Scroll / Ctrl+-)", Look::pillButton},
        {Action::zoomIn, "+", "Zoom In (Alt+Scroll / Ctrl+=)", Look::pillButton},
        {Action::boxZoom, "Box", "Box-Zoom Device/Area (Alt+F3)", Look::pillButton},
        {Action::exitStage, "F3", "Exit Vistrel (F3 / Esc)", Look::exitButton},
        {Action::hideChrome, "", "Hide Border & Corner Badge (Re-enable in Tray Menu / Controls)", Look::hideSymbol},
    }};
    return rows;
}

CornerPillModel::CornerPillModel(StageCommands& commands) : commands_(&commands) {}

std::string CornerPillModel::badgeText() const { return commands_->store().stageZoomBadgeText(); }

void CornerPillModel::press(Action action) const {
    // The zoom steps are reciprocal: 0.8 times 1.25 is 1.
    switch (action) {
        case Action::zoomOut: commands_->stepZoom(zoomOutMultiplier); return;
        case Action::zoomIn: commands_->stepZoom(zoomInMultiplier); return;
        case Action::boxZoom: commands_->beginBoxZoomSelection(); return;
        case Action::exitStage: commands_->exitStage(); return;
        case Action::hideChrome: commands_->store().setShowStageChrome(false); return;
    }
}

}  // namespace vistrel

/*
 * Declares the card that joins the low-vision profile button, the comfort switches and the reading
 * buttons, all redrawn from the store by refresh().
 */
#pragma once

#include <vector>

#include "controls/ControlsActions.hpp"
#include "controls/ControlsCard.hpp"

namespace vistrel {
class StageCommands;
class VistrelStore;
}

class QLabel;
class QResizeEvent;

namespace vistrel::controls {

class ControlsButton;
class SettingToggle;

// The low-vision profile and the comfort settings, with the two reading actions.
class LowVisionCard final : public ControlsCard {
    Q_OBJECT
public:
    LowVisionCard(StageCommands& commands, ControlsActions actions, QWidget* parent = nullptr);
    void refresh() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    StageCommands* commands_ = nullptr;
    // Taken from the stage commands in the constructor, so both pointers concern the same store,
    // which has to outlive the card.
    VistrelStore* store_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* speechOutput_ = nullptr;
    ControlsActions actions_;
    ControlsButton* profile_ = nullptr;
    std::vector<SettingToggle*> toggles_;
};

}  // namespace vistrel::controls

#pragma once

#include "controls/ControlsCard.hpp"

namespace vistrel {
class VistrelStore;
}

namespace vistrel::controls {

class ModePicker;
class SettingToggle;

// The pan mode and the stage's on-screen extras (border and pill, toasts).
class StageChromeCard final : public ControlsCard {
    Q_OBJECT
public:
    explicit StageChromeCard(VistrelStore& store, QWidget* parent = nullptr);
    void refresh() override;

private:
    ModePicker* panMode_ = nullptr;
    std::vector<SettingToggle*> toggles_;
};

}  // namespace vistrel::controls

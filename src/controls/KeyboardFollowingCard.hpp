#pragma once

#include <vector>

#include "controls/ControlsCard.hpp"

class QLabel;
class QSlider;

namespace vistrel {
class VistrelStore;
}

namespace vistrel::controls {

class ModePicker;
class SettingToggle;

// How the stage follows the keyboard: the focus and caret switches, how the
// view moves to them, how long the pointer must rest before they may take the
// view, and why nothing follows while the accessibility bus is off. Every row
// reads and writes its setting through the settings table.
class KeyboardFollowingCard final : public ControlsCard {
    Q_OBJECT
public:
    // The rest delay's slider, in milliseconds. The settings table keeps the
    // delay within 0.05 to 3 seconds; the slider offers exactly that range.
    static constexpr int restDelayMinimumMs = 50;
    static constexpr int restDelayMaximumMs = 3000;
    static constexpr int restDelayStepMs = 50;

    explicit KeyboardFollowingCard(VistrelStore& store, QWidget* parent = nullptr);
    void refresh() override;

private:
    void addRestDelayRow();
    void writeRestDelay(int milliseconds);
    void showRestDelay();

    VistrelStore* store_ = nullptr;
    std::vector<SettingToggle*> toggles_;
    ModePicker* trackingMode_ = nullptr;
    QLabel* restDelayLabel_ = nullptr;
    QSlider* restDelay_ = nullptr;
    QLabel* idle_ = nullptr;
};

}  // namespace vistrel::controls

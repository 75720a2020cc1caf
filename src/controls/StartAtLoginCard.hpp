#pragma once

#include "controls/ControlsCard.hpp"

class QLabel;

namespace vistrel {
class LoginAutostart;
}

namespace vistrel::controls {

// Whether Vistrel starts with the desktop session. The switch shows the
// desktop's real state, read again on every refresh, so an entry the user
// removed by hand shows as off. A change that fails says why beneath it.
class ControlsCheckBox;

class StartAtLoginCard final : public ControlsCard {
    Q_OBJECT
public:
    // `autostart` may be null where the desktop offers no such thing; the
    // switch is then shown disabled. Otherwise it must outlive the card.
    explicit StartAtLoginCard(LoginAutostart* autostart, QWidget* parent = nullptr);
    void refresh() override;

private:
    void change(bool on);

    LoginAutostart* autostart_ = nullptr;
    ControlsCheckBox* toggle_ = nullptr;
    QLabel* problem_ = nullptr;
};

}  // namespace vistrel::controls

#pragma once

#include "controls/ControlsCard.hpp"

namespace vistrel::controls {

// The global hot keys as a fixed list of texts.
class ShortcutsCard final : public ControlsCard {
    Q_OBJECT
public:
    explicit ShortcutsCard(QWidget* parent = nullptr);

private:
    void addHotkeyRow(const QString& action, const QString& keys);
};

}  // namespace vistrel::controls

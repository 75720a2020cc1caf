#pragma once

#include "controls/ControlsCard.hpp"

namespace vistrel {
class StageCommands;
class VistrelStore;
struct PermissionStatus;
}

namespace vistrel::controls {

class ControlsButton;

// The two permissions as this desktop grants them: each with its state, what
// stops it, and a button that switches it on where that can be done from
// here (the accessibility bus) or opens the help where it cannot (a missing
// X extension).
class PermissionsCard final : public ControlsCard {
    Q_OBJECT
public:
    explicit PermissionsCard(StageCommands& commands, QWidget* parent = nullptr);
    void refresh() override;

private:
    struct PermissionRow {
        QLabel* symbol = nullptr;
        ControlsButton* grant = nullptr;
        QLabel* missing = nullptr;
    };
    PermissionRow addRow(const QString& text, const QString& name);
    static void showRow(PermissionRow& row, bool granted, const PermissionStatus& status);

    StageCommands* commands_ = nullptr;
    VistrelStore* store_ = nullptr;
    PermissionRow screenRecording_;
    PermissionRow accessibility_;
};

}  // namespace vistrel::controls

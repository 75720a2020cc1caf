#pragma once

#include "controls/ControlsCard.hpp"

namespace vistrel {
class VistrelStore;
}

namespace vistrel::controls {

class ControlsButton;

// The two system permissions, each with its state and, while missing, a way to grant it.
class PermissionsCard final : public ControlsCard {
    Q_OBJECT
public:
    explicit PermissionsCard(VistrelStore& store, QWidget* parent = nullptr);
    void refresh() override;

private:
    struct PermissionRow {
        QLabel* symbol = nullptr;
        ControlsButton* grant = nullptr;
    };
    PermissionRow addRow(const QString& text, const QString& name);
    static void show(PermissionRow& row, bool granted);

    VistrelStore* store_ = nullptr;
    PermissionRow screenRecording_;
    PermissionRow accessibility_;
};

}  // namespace vistrel::controls

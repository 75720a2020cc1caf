#pragma once

#include "controls/ControlsCard.hpp"

namespace vistrel {
class DorvelCoordinator;
class VistrelStore;
}  // namespace vistrel

namespace vistrel::controls {

// The product services: edition, update check, bug report and their status.
class FooterCard final : public ControlsCard {
    Q_OBJECT
public:
    FooterCard(VistrelStore& store, DorvelCoordinator& dorvel, QWidget* parent = nullptr);
    void refresh() override;

private:
    VistrelStore* store_ = nullptr;
    DorvelCoordinator* dorvel_ = nullptr;
    QLabel* edition_ = nullptr;
    QLabel* checkStatus_ = nullptr;
};

}  // namespace vistrel::controls

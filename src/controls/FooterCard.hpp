#pragma once

#include "controls/ControlsCard.hpp"

namespace vistrel {
class ProductServices;
class VistrelStore;
}  // namespace vistrel

namespace vistrel::controls {

// The product services: edition, update check, bug report and their status.
class FooterCard final : public ControlsCard {
    Q_OBJECT
public:
    FooterCard(VistrelStore& store, ProductServices& productServices, QWidget* parent = nullptr);
    void refresh() override;

private:
    VistrelStore* store_ = nullptr;
    ProductServices* productServices_ = nullptr;
    QLabel* edition_ = nullptr;
    QLabel* checkStatus_ = nullptr;
};

}  // namespace vistrel::controls

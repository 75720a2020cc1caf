#pragma once

#include "controls/ControlsCard.hpp"

namespace vistrel {
class ProductServices;
class VistrelStore;
}  // namespace vistrel

namespace vistrel::controls {

// The product mark, the store's status line and, for a classroom edition, its badge.
class HeaderCard final : public ControlsCard {
    Q_OBJECT
public:
    HeaderCard(VistrelStore& store, ProductServices& productServices, QWidget* parent = nullptr);
    void refresh() override;

private:
    VistrelStore* store_ = nullptr;
    ProductServices* productServices_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* badge_ = nullptr;
};

}  // namespace vistrel::controls

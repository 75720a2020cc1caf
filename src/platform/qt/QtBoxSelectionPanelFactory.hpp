#pragma once

#include "platform/BoxSelectionPanelFactory.hpp"

namespace vistrel::qt {

// Builds the box selection overlay's Qt window.
class QtBoxSelectionPanelFactory final : public BoxSelectionPanelFactory {
public:
    std::unique_ptr<BoxSelectionPanel> makeBoxSelectionPanel(BoxSelectionInput& input) override;
};

}  // namespace vistrel::qt

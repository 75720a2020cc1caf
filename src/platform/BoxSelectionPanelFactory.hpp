#pragma once

#include <memory>

#include "platform/BoxSelectionInput.hpp"
#include "platform/BoxSelectionPanel.hpp"

namespace vistrel {

class BoxSelectionPanelFactory {
public:
    virtual ~BoxSelectionPanelFactory() = default;

    // Builds a hidden panel whose view reports to `input`, which outlives the
    // panel's open time (until close()). Main thread only.
    virtual std::unique_ptr<BoxSelectionPanel> makeBoxSelectionPanel(BoxSelectionInput& input) = 0;
};

}  // namespace vistrel

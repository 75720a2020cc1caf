/*
 * Makes a new Qt panel for each request and hands it the caller's input object.
 */
#include "platform/qt/QtBoxSelectionPanelFactory.hpp"

#include "platform/qt/QtBoxSelectionPanel.hpp"

namespace vistrel::qt {

std::unique_ptr<BoxSelectionPanel> QtBoxSelectionPanelFactory::makeBoxSelectionPanel(BoxSelectionInput& input) {
    return std::make_unique<QtBoxSelectionPanel>(input);
}

}  // namespace vistrel::qt

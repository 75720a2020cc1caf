/*
 * Makes a new toast panel on each call and gives its ownership to the caller.
 */
#include "platform/qt/QtToastPanelFactory.hpp"

#include "platform/qt/QtToastPanel.hpp"

namespace vistrel::qt {

std::unique_ptr<ToastPanel> QtToastPanelFactory::makeToastPanel(const ToastPanelStyle& style) {
    return std::make_unique<QtToastPanel>(style);
}

}  // namespace vistrel::qt

#pragma once

#include "platform/ToastPanelFactory.hpp"

namespace vistrel::qt {

// Builds the toast's Qt window. Needs a QApplication on X11 (or any Qt
// platform; the window marks are X11 only).
class QtToastPanelFactory final : public ToastPanelFactory {
public:
    std::unique_ptr<ToastPanel> makeToastPanel(const ToastPanelStyle& style) override;
};

}  // namespace vistrel::qt

#pragma once

#include <memory>

#include "platform/ToastPanel.hpp"
#include "platform/ToastPanelStyle.hpp"

namespace vistrel {

class ToastPanelFactory {
public:
    virtual ~ToastPanelFactory() = default;

    // Builds a hidden toast panel with the given look. Main thread only.
    // The caller owns the panel.
    virtual std::unique_ptr<ToastPanel> makeToastPanel(const ToastPanelStyle& style) = 0;
};

}  // namespace vistrel

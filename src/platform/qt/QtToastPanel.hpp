#pragma once

#include <memory>

#include "platform/ToastPanel.hpp"
#include "platform/ToastPanelStyle.hpp"

namespace vistrel::qt {

class QtToastWidget;

// The toast panel as a Qt window at the toast's level. Main thread only.
class QtToastPanel final : public ToastPanel {
public:
    explicit QtToastPanel(const ToastPanelStyle& style);
    ~QtToastPanel() override;
    QtToastPanel(const QtToastPanel&) = delete;
    QtToastPanel& operator=(const QtToastPanel&) = delete;

    void setText(const std::string& text) override;
    void setAccent(const RGBAColor& accent) override;
    void setFrame(const Rect& bottomLeftFrame, const Rect& labelFrame) override;
    void orderFrontRegardless() override;
    void orderOut() override;

    // The window, for tests and screenshots.
    QtToastWidget& widget() { return *widget_; }

private:
    StageWindowLevel level_ = StageWindowLevel::hud;
    std::unique_ptr<QtToastWidget> widget_;
};

}  // namespace vistrel::qt

/*
 * Passes toast panel calls on to one owned widget, converting strings, colours and bottom-left
 * frames to Qt's forms, while showing and hiding go through QtOverlayStack.
 */
#include "platform/qt/QtToastPanel.hpp"

#include "platform/qt/QtConversions.hpp"
#include "platform/qt/QtOverlayStack.hpp"
#include "platform/qt/QtToastWidget.hpp"

namespace vistrel::qt {

QtToastPanel::QtToastPanel(const ToastPanelStyle& style)
    : level_(style.windowLevel), widget_(std::make_unique<QtToastWidget>(style)) {}

QtToastPanel::~QtToastPanel() = default;

void QtToastPanel::setText(const std::string& text) { widget_->setText(QString::fromStdString(text)); }

void QtToastPanel::setAccent(const RGBAColor& accent) { widget_->setAccent(toQColor(accent)); }

void QtToastPanel::setFrame(const Rect& bottomLeftFrame, const Rect& labelFrame) {
    widget_->setGeometry(windowGeometryFromBottomLeft(bottomLeftFrame));
    widget_->setLabelRect(widgetRectFromView(labelFrame, bottomLeftFrame.height()));
    // setText and setAccent only queue a redraw; this paints at once, after both the window and
    // the label have their new places.
    widget_->repaint();
}

void QtToastPanel::orderFrontRegardless() {
    QtOverlayStack::show(*widget_, level_);
}

void QtToastPanel::orderOut() { QtOverlayStack::hide(*widget_); }

}  // namespace vistrel::qt

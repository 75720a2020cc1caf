#include "platform/qt/QtBoxSelectionPanel.hpp"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>

#include "platform/qt/QtBoxSelectionWidget.hpp"
#include "platform/qt/QtConversions.hpp"
#include "platform/qt/QtOverlayStack.hpp"
#include "platform/qt/QtXcb.hpp"

namespace vistrel::qt {

QtBoxSelectionPanel::QtBoxSelectionPanel(BoxSelectionInput& input)
    : widget_(std::make_unique<QtBoxSelectionWidget>(input)) {}

QtBoxSelectionPanel::~QtBoxSelectionPanel() {
    // A panel dropped while open must not leave the desktop without its cursor
    // or keyboard.
    while (pushedCursors_ > 0) popCursor();
    if (widget_->isVisible()) close();
}

void QtBoxSelectionPanel::show(const Rect& bottomLeftFrame, StageWindowLevel windowLevel) {
    const QRect geometry = windowGeometryFromBottomLeft(bottomLeftFrame);
    if (!QtXcb::compositorRunning()) {
        // Taken before the overlay maps, so the still shows what the user sees.
        if (QScreen* screen = QGuiApplication::screenAt(geometry.center())) {
            const QRect local = geometry.translated(-screen->geometry().topLeft());
            widget_->setDesktopStill(screen->grabWindow(0, local.x(), local.y(), local.width(), local.height()));
        }
    }
    widget_->setGeometry(geometry);
    QtOverlayStack::show(*widget_, windowLevel);
    widget_->activateWindow();
    widget_->setFocus(Qt::ActiveWindowFocusReason);
    // An override-redirect window gets the keyboard only by asking for it;
    // the grab keeps Escape here even if focus moves to another client.
    widget_->grabKeyboard();
    keyboardGrabbed_ = true;
}

void QtBoxSelectionPanel::close() {
    widget_->detachInput();
    if (keyboardGrabbed_) {
        widget_->releaseKeyboard();
        keyboardGrabbed_ = false;
    }
    QtOverlayStack::hide(*widget_);
}

void QtBoxSelectionPanel::redraw(const BoxSelectionDrawing& drawing) { widget_->setDrawing(drawing); }

Size QtBoxSelectionPanel::measureLabelText(const std::string& text, double fontSize) const {
    const QFontMetricsF metrics(pixelFont(fontSize, QFont::Bold, FontFamily::monospaced));
    return Size{metrics.horizontalAdvance(QString::fromStdString(text)), metrics.height()};
}

void QtBoxSelectionPanel::pushCrosshairCursor() {
    QGuiApplication::setOverrideCursor(Qt::CrossCursor);
    ++pushedCursors_;
}

void QtBoxSelectionPanel::popCursor() {
    if (pushedCursors_ == 0) return;
    QGuiApplication::restoreOverrideCursor();
    --pushedCursors_;
}

}  // namespace vistrel::qt

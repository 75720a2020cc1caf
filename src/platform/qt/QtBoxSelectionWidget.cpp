/*
 * Paints the box selection overlay and forwards left-button drags and key presses to the input
 * object. A new drawing or desktop still is stored and schedules a repaint; painting then works
 * from the stored state alone. The layers go down in order: background, dim, undimmed selection
 * with its outline, and the label on top. Points and rectangles are flipped between Qt's downward
 * y and the view's upward y using the current height. Once the input is detached, events still
 * arrive but are not forwarded.
 */
#include "platform/qt/QtBoxSelectionWidget.hpp"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "platform/BoxSelectionInput.hpp"
#include "platform/qt/QtConversions.hpp"
#include "platform/qt/QtKeyCodes.hpp"
#include "platform/qt/QtOverlayStack.hpp"
#include "platform/qt/QtXcb.hpp"

namespace vistrel::qt {

namespace {

// Flips y: in a widget 100 high, an event at y 30 becomes 70.
Point viewPoint(const QMouseEvent& event, int height) {
    const QPointF p = event.position();
    return Point{p.x(), double(height) - p.y()};
}

}  // namespace

QtBoxSelectionWidget::QtBoxSelectionWidget(BoxSelectionInput& input)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                           Qt::WindowStaysOnTopHint),
      input_(&input) {
    setWindowTitle(QStringLiteral("Vistrel Box Zoom"));
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt sends move events only while a button is held, which is all a drag
    // needs.
    setMouseTracking(false);
    // The crosshair over the whole view, as well as the pushed one.
    setCursor(Qt::CrossCursor);
    if (QtXcb::compositorRunning()) setAttribute(Qt::WA_TranslucentBackground);
    QtXcb::markVistrelWindow(*this);
}

QtBoxSelectionWidget::~QtBoxSelectionWidget() { QtOverlayStack::hide(*this); }

void QtBoxSelectionWidget::setDrawing(const BoxSelectionDrawing& drawing) {
    drawing_ = drawing;
    update();
}

void QtBoxSelectionWidget::setDesktopStill(QPixmap still) {
    desktopStill_ = std::move(still);
    update();
}

void QtBoxSelectionWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const double h = height();
    if (!desktopStill_.isNull()) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawPixmap(0, 0, desktopStill_);
    } else {
        // Source mode replaces the pixels along with their alpha, so nothing from an earlier paint
        // shows through.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(event->rect(), Qt::transparent);
    }
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.fillRect(event->rect(), toQColor(drawing_.dim));

    if (drawing_.selection) {
        // With a height of 100, a selection from y 10 to 40 in the view starts at 60 in the widget
        // and is 30 high.
        const QRectF hole = widgetRectFromView(*drawing_.selection, h);
        if (!desktopStill_.isNull()) {
            // The hole shows the desktop as it is, undimmed.
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawPixmap(hole, desktopStill_, hole);
        } else {
            // Painting transparent in SourceOver mode would change nothing; Source mode erases the
            // dim inside the selection.
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(hole, Qt::transparent);
        }
        // Back to blending, so the outline's smoothed edges mix with what lies beneath.
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(toQColor(drawing_.selectionStroke), drawing_.selectionStrokeWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(hole);
    }
    paintLabelPill(painter);
}

void QtBoxSelectionWidget::paintLabelPill(QPainter& painter) const {
    const LabelPill& label = drawing_.label;
    // An empty text means no label at all, so the pill is left out too.
    if (label.text.empty()) return;
    const double h = height();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    QPainterPath pill;
    pill.addRoundedRect(widgetRectFromView(label.pill, h), label.cornerRadius, label.cornerRadius);
    painter.fillPath(pill, toQColor(label.fill));
    painter.setPen(QPen(toQColor(label.stroke), label.strokeWidth));
    painter.drawPath(pill);

    // The core places the text's measured box; draw the text inside that box.
    const QFont font = pixelFont(label.fontSize, QFont::Bold, FontFamily::monospaced);
    painter.setFont(font);
    painter.setPen(toQColor(label.textColor));
    const QFontMetricsF metrics(font);
    const QString text = QString::fromStdString(label.text);
    // The origin is the text's lower left corner, while QRectF wants the top: with a height of
    // 100, an origin y of 20 and text 12 high, the top is 68.
    const QRectF textBox(label.textOrigin.x, h - label.textOrigin.y - metrics.height(),
                         metrics.horizontalAdvance(text), metrics.height());
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

void QtBoxSelectionWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    leftButtonDown_ = true;
    if (input_) input_->mouseDown(viewPoint(*event, height()));
}

void QtBoxSelectionWidget::mouseMoveEvent(QMouseEvent* event) {
    // Moves with another button held are ignored unless a left press began here.
    if (!leftButtonDown_) return;
    if (input_) input_->mouseDragged(viewPoint(*event, height()));
}

void QtBoxSelectionWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Cleared before the call below, since this object may be gone when it returns.
    leftButtonDown_ = false;
    // The input may close this panel from inside mouseUp; nothing here is
    // touched after the call.
    if (input_) input_->mouseUp(viewPoint(*event, height()));
}

void QtBoxSelectionWidget::keyPressEvent(QKeyEvent* event) {
    // Keys without a mapped code, and keys the input does not handle, fall through to QWidget's
    // default handling.
    const auto code = QtKeyCodes::fromQtKey(event->key());
    if (input_ && code && input_->keyDown(*code) == BoxSelectionInput::KeyHandling::handled) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace vistrel::qt

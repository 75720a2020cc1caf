/*
 * Paints the toast by hand into a frameless window. The setters store a value and queue a repaint,
 * and paintEvent draws from the stored values: clear, bar, outline, then text. Rounded corners
 * come from translucency when a compositor was running at construction, otherwise from a mask
 * rebuilt on each resize.
 */
#include "platform/qt/QtToastWidget.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "platform/qt/QtConversions.hpp"
#include "platform/qt/QtOverlayStack.hpp"
#include "platform/qt/QtXcb.hpp"

namespace vistrel::qt {

QtToastWidget::QtToastWidget(const ToastPanelStyle& style)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                           Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::WindowTransparentForInput),
      text_(QString::fromStdString(style.text)),
      accent_(toQColor(style.borderColor)),
      background_(toQColor(style.background)),
      textColor_(toQColor(style.textColor)),
      cornerRadius_(style.cornerRadius),
      borderWidth_(style.borderWidth),
      font_(pixelFont(style.fontSize, style.boldFont ? QFont::Bold : QFont::Normal)) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    // Has to precede markVistrelWindow below, which creates the native window on X11: the window's
    // visual, and with it the alpha channel, is fixed at creation.
    if (QtXcb::compositorRunning()) setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QStringLiteral("Vistrel Toast"));
    const QRect initial(0, 0, int(style.contentRect.width()), int(style.contentRect.height()));
    setGeometry(initial);
    labelRect_ = widgetRectFromView(style.labelFrame, style.contentRect.height());
    QtXcb::markVistrelWindow(*this);
}

// Leaves the window stack while the native window still has its id; QWidget's destructor then
// destroys that window.
QtToastWidget::~QtToastWidget() { QtOverlayStack::hide(*this); }

void QtToastWidget::setText(const QString& text) {
    text_ = text;
    update();
}

void QtToastWidget::setAccent(const QColor& accent) {
    accent_ = accent;
    update();
}

void QtToastWidget::setLabelRect(const QRectF& rect) {
    labelRect_ = rect;
    update();
}

// Shortened from the full text on each call, so a wider label rectangle brings back words cut
// earlier.
QString QtToastWidget::displayedText() const {
    return QFontMetricsF(font_).elidedText(text_, Qt::ElideRight, labelRect_.width());
}

void QtToastWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Source mode overwrites the old pixels with transparency; painting transparent in the default
    // mode would leave them as they were.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

    // The outline is centred on the bar's edge, as a layer border would be
    // drawn inside it: inset by half its width so none of it is clipped.
    const QRectF bar = QRectF(rect()).adjusted(borderWidth_ / 2, borderWidth_ / 2, -borderWidth_ / 2,
                                               -borderWidth_ / 2);
    QPainterPath path;
    // With a border of 2 the bar is inset by 1, and the stroke covers the outer 2 pixels.
    path.addRoundedRect(bar, cornerRadius_, cornerRadius_);
    painter.fillPath(path, background_);
    painter.setPen(QPen(accent_, borderWidth_));
    painter.drawPath(path);

    painter.setFont(font_);
    painter.setPen(textColor_);
    painter.drawText(labelRect_, Qt::AlignCenter | Qt::TextSingleLine, displayedText());
}

void QtToastWidget::resizeEvent(QResizeEvent*) { updateShape(); }

void QtToastWidget::updateShape() {
    // Without a compositor the window cannot be translucent, so its shape
    // cuts the rounded corners instead.
    if (testAttribute(Qt::WA_TranslucentBackground)) return;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
    // A mask is all or nothing per pixel, so the corners are cut without smoothing.
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

}  // namespace vistrel::qt

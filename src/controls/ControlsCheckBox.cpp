#include "controls/ControlsCheckBox.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>

#include "controls/ControlsStyleSheets.hpp"
#include "controls/ControlsText.hpp"

namespace vistrel::controls {

ControlsCheckBox::ControlsCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
    setFont(ControlsText::font(13, QFont::Normal));
    setStyleSheet(ControlsStyleSheets::checkBox());
}

void ControlsCheckBox::paintEvent(QPaintEvent* event) {
    QCheckBox::paintEvent(event);
    if (isChecked()) drawTick();
}

// A style sheet can colour the box but draws no tick without an image file;
// the tick is drawn here instead, black on the accent fill.
void ControlsCheckBox::drawTick() {
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRectF box = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    if (box.isEmpty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(Qt::black, std::max(2.0, box.width() / 7.0));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    QPainterPath tick;
    tick.moveTo(box.left() + box.width() * 0.25, box.top() + box.height() * 0.52);
    tick.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.70);
    tick.lineTo(box.left() + box.width() * 0.76, box.top() + box.height() * 0.32);
    painter.drawPath(tick);
}

}  // namespace vistrel::controls

/*
 * Lays out a card's rows and paints its rounded background; the look picks the inset, corner
 * radius and fill, the direction how rows run. Subclasses add their widgets to the layout made in
 * the constructor.
 */
#include "controls/ControlsCard.hpp"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "controls/ControlsPalette.hpp"
#include "controls/ControlsText.hpp"

namespace vistrel::controls {

ControlsCard::ControlsCard(Look look, Direction direction, int spacing, QWidget* parent)
    : QFrame(parent), look_(look) {
    rows_ = new QBoxLayout(direction == Direction::column ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, this);
    const int inset = look == Look::card ? 12 : 10;
    rows_->setContentsMargins(inset, inset, inset, inset);
    rows_->setSpacing(spacing);
    // In a card taller than its rows need, this packs them at the top instead of spreading them
    // out.
    if (direction == Direction::column) rows_->setAlignment(Qt::AlignTop);
}

QLabel* ControlsCard::addTitle(const QString& text, double pixelSize) {
    QLabel* title = ControlsText::label(text, pixelSize, QFont::Bold, ControlsPalette::title(), this);
    rows_->addWidget(title);
    return title;
}

// The base class's painting is not called, and the corners outside the path are left unpainted, so
// what lies behind the card shows there.
void ControlsCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = look_ == Look::card ? 12.0 : 10.0;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(path,
                     look_ == Look::card ? ControlsPalette::cardBackground() : ControlsPalette::footerBackground());
}

}  // namespace vistrel::controls

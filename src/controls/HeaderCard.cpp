/*
 * Lays out a fixed icon and product name beside two parts that change: the status text and the
 * edition badge. The constructor builds everything once, and refresh() then copies the status from
 * the store and the edition flag from the product services. The status goes both to the visible
 * label and to the card's accessible name, so the two must be updated together.
 */
#include "controls/HeaderCard.hpp"

#include <QBoxLayout>
#include <QLabel>

#include "controls/ControlsPalette.hpp"
#include "controls/ControlsText.hpp"
#include "model/VistrelStore.hpp"
#include "platform/qt/QtSymbols.hpp"
#include "services/ProductServices.hpp"

namespace vistrel::controls {

HeaderCard::HeaderCard(VistrelStore& store, ProductServices& productServices, QWidget* parent)
    : ControlsCard(Look::card, Direction::row, 12, parent), store_(&store), productServices_(&productServices) {
    setObjectName(QStringLiteral("headerCard"));
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("headerIcon"));
    // Drawn once in the constructor; refresh() does not touch the icon.
    icon->setPixmap(qt::QtSymbols::pixmap(qt::QtSymbols::Symbol::viewfinderCircleFill, 32,
                                          ControlsPalette::headerGradientFrom(), ControlsPalette::headerGradientTo()));
    rows()->addWidget(icon, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(ControlsText::label(QStringLiteral("Vistrel"), 20, QFont::Bold, ControlsPalette::title(), this));
    status_ = ControlsText::label({}, 12, QFont::Medium, ControlsPalette::subtitle(), this);
    status_->setObjectName(QStringLiteral("statusLine"));
    status_->setWordWrap(true);
    // At most two lines of the status.
    status_->setMaximumHeight(2 * QFontMetrics(status_->font()).lineSpacing() + 2);
    column->addWidget(status_);
    // The text column alone has a stretch factor, so it takes the width left over by the icon and
    // the badge and the status wraps within it.
    rows()->addLayout(column, 1);

    badge_ = ControlsText::label(QStringLiteral("Classroom"), 11, QFont::Bold, ControlsPalette::cyan(), this);
    badge_->setObjectName(QStringLiteral("classroomBadge"));
    // Both placeholders are filled by one call to arg, so text put in for the first is not
    // searched for the second.
    badge_->setStyleSheet(QStringLiteral("color:%1;background:%2;border-radius:6px;padding:4px 8px;")
                              .arg(ControlsPalette::css(ControlsPalette::cyan()),
                                   ControlsPalette::css(ControlsPalette::badgeFill())));
    rows()->addWidget(badge_, 0, Qt::AlignVCenter);
    refresh();
}

void HeaderCard::refresh() {
    // Read once and used twice, so that the label and the accessible name cannot differ within one
    // refresh.
    const QString status = QString::fromStdString(store_->statusLine());
    status_->setText(status);
    // The badge's text is fixed; only its visibility follows the edition, and while hidden it
    // leaves its width to the status.
    badge_->setVisible(productServices_->edition().isEducational);
    // Read by assistive technology as one element.
    setAccessibleName(QStringLiteral("Vistrel, ") + status);
}

}  // namespace vistrel::controls

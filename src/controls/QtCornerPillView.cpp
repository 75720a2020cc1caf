/*
 * Lays out the pill as one row of widgets over a background it paints itself, with texts, sizes
 * and colours taken largely from the model. A store change reaches refresh through a relay, on a
 * later event-loop turn, and only the badge text is renewed; a click goes the other way, from the
 * button to the model's press. The model's button table and buttons_ run in parallel by index, so
 * the table must have exactly as many rows as the array has slots.
 */
#include "controls/QtCornerPillView.hpp"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include "controls/QtChangeRelay.hpp"
#include "model/VistrelStore.hpp"
#include "orchestration/StageCommands.hpp"
#include "platform/qt/QtConversions.hpp"
#include "platform/qt/QtSymbols.hpp"

namespace vistrel::qt {

namespace {

// Turns colour parts from 0 to 1 into a style sheet colour. Adding 0.5 before the cut to int
// rounds to nearest, so 0.5 becomes 128; alpha is written as given.
QString rgba(const RGBAColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(int(c.red * 255 + 0.5))
        .arg(int(c.green * 255 + 0.5))
        .arg(int(c.blue * 255 + 0.5))
        .arg(c.alpha);
}

QString buttonStyle(CornerPillModel::Look look) {
    switch (look) {
        case CornerPillModel::Look::pillButton:
            return QStringLiteral("QPushButton{color:white;background:%1;border:none;border-radius:5px;"
                                  "padding:3px 6px;}")
                .arg(rgba(CornerPillModel::pillButtonFill));
        case CornerPillModel::Look::exitButton:
            return QStringLiteral("QPushButton{color:black;background:%1;border:none;border-radius:6px;"
                                  "padding:3px 8px;}")
                .arg(rgba(CornerPillModel::exitButtonFill));
        case CornerPillModel::Look::hideSymbol:
            return QStringLiteral("QPushButton{background:transparent;border:none;padding:4px;}");
    }
    // Reached only by a value with no case above; the empty string leaves such a button with the
    // default look.
    return {};
}

}  // namespace

QtCornerPillView::QtCornerPillView(StageCommands& commands, QWidget* parent) : QWidget(parent), model_(commands) {
    setFocusPolicy(Qt::NoFocus);
    // The corners outside the rounded path stay unpainted, so what lies behind the view can show
    // there.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setSpacing(6);
    row->setContentsMargins(10, 6, 10, 6);

    auto* mark = new QLabel(this);
    mark->setPixmap(QtSymbols::pixmap(QtSymbols::Symbol::viewfinder, int(CornerPillModel::markSymbolSize),
                                      toQColor(CornerPillModel::markColor)));
    row->addWidget(mark, 0, Qt::AlignVCenter);

    auto* name = new QLabel(QString::fromUtf8(CornerPillModel::markText.data(), int(CornerPillModel::markText.size())),
                            this);
    name->setFont(pixelFont(11.5, QFont::Bold));
    name->setStyleSheet(QStringLiteral("color:white;"));
    row->addWidget(name, 0, Qt::AlignVCenter);

    badge_ = new QLabel(this);
    badge_->setObjectName(QStringLiteral("zoomBadge"));
    badge_->setFont(pixelFont(11, QFont::DemiBold, FontFamily::monospaced));
    badge_->setStyleSheet(QStringLiteral("color:%1;").arg(rgba(CornerPillModel::badgeColor)));
    // Wide enough for the longest read-out, so the row never squeezes one
    // of its characters away.
    const QString longest = QString::fromUtf8(CornerPillModel::longestBadgeText.data(),
                                              int(CornerPillModel::longestBadgeText.size()));
    // The font has to be set before this, because the text is measured with the badge's own
    // metrics. If the model's minimum were 40 and the text measured 47, the minimum width would be
    // 48.
    badge_->setMinimumWidth(std::max(int(CornerPillModel::badgeMinimumWidth),
                                     badge_->fontMetrics().horizontalAdvance(longest) + 1));
    row->addWidget(badge_, 0, Qt::AlignVCenter);

    auto* divider = new QWidget(this);
    divider->setFixedSize(1, int(CornerPillModel::dividerHeight));
    divider->setStyleSheet(QStringLiteral("background:%1;").arg(rgba(CornerPillModel::dividerColor)));
    row->addWidget(divider, 0, Qt::AlignVCenter);

    for (std::size_t i = 0; i < CornerPillModel::buttons().size(); ++i) {
        buttons_[i] = makeButton(CornerPillModel::buttons()[i]);
        row->addWidget(buttons_[i], 0, Qt::AlignVCenter);
    }

    // The relay is a child of the view, so it unsubscribes when the view goes. It reports changes
    // only, hence the direct refresh for the first text.
    connect(QtChangeRelay::forStore(commands.store(), this), &QtChangeRelay::changed, this, &QtCornerPillView::refresh);
    refresh();
}

QPushButton* QtCornerPillView::makeButton(const CornerPillModel::Button& row) {
    auto* button = new QPushButton(this);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(QString::fromUtf8(row.tooltip.data(), int(row.tooltip.size())));
    button->setStyleSheet(buttonStyle(row.look));
    if (row.look == CornerPillModel::Look::hideSymbol) {
        const int side = int(CornerPillModel::hideSymbolSize);
        button->setIcon(QIcon(QtSymbols::pixmap(QtSymbols::Symbol::eyeSlash, side,
                                                toQColor(CornerPillModel::hideSymbolColor))));
        button->setIconSize(QSize(side, side));
    } else {
        button->setText(QString::fromUtf8(row.label.data(), int(row.label.size())));
        button->setFont(pixelFont(11, QFont::Bold, FontFamily::monospaced));
    }
    // Copied, so that the click handler does not depend on the row reference after this call.
    const CornerPillModel::Action action = row.action;
    connect(button, &QPushButton::clicked, this, [this, action] { model_.press(action); });
    return button;
}

// Gives null when no row carries the action.
QPushButton* QtCornerPillView::button(CornerPillModel::Action action) const {
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        if (CornerPillModel::buttons()[i].action == action) return buttons_[i];
    }
    return nullptr;
}

void QtCornerPillView::refresh() { badge_->setText(QString::fromStdString(model_.badgeText())); }

void QtCornerPillView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so without the inset half the outline would fall outside the
    // widget and be cut off. An outline 2 wide gives an inset of 1 on each side.
    const double inset = CornerPillModel::outlineWidth / 2;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), CornerPillModel::cornerRadius,
                        CornerPillModel::cornerRadius);
    painter.fillPath(path, toQColor(CornerPillModel::background));
    painter.setPen(QPen(toQColor(CornerPillModel::outline), CornerPillModel::outlineWidth));
    painter.drawPath(path);
}

}  // namespace vistrel::qt

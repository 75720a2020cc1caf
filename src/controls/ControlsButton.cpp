#include "controls/ControlsButton.hpp"

#include "controls/ControlsPalette.hpp"

namespace vistrel::controls {

ControlsButton::ControlsButton(const QString& text, Style style, const QColor& tint, QWidget* parent)
    : QPushButton(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")), parent),
      style_(style), tint_(tint), textColor_(style == Style::prominent ? Qt::white : tint) {
    setCursor(Qt::PointingHandCursor);
    // Outside a dialog a button takes only Space; Enter works it as well.
    setAutoDefault(true);
    applyStyle();
}

void ControlsButton::setTint(const QColor& tint, std::optional<QColor> textColor) {
    tint_ = tint;
    // Leaving the text colour out brings back the style's default, so a custom colour from an
    // earlier call does not persist.
    textColor_ = textColor.value_or(style_ == Style::prominent ? QColor(Qt::white) : tint);
    applyStyle();
}

void ControlsButton::setSymbol(qt::QtSymbols::Symbol symbol) {
    symbol_ = symbol;
    applyStyle();
}

void ControlsButton::applyStyle() {
    // A faint fill, so that tinted text on it still reads at 7:1.
    QColor faint = tint_;
    faint.setAlphaF(0.10f);
    QColor pressed = tint_.darker(130);
    const bool prominent = style_ == Style::prominent;
    const QString fill = prominent ? ControlsPalette::css(tint_) : ControlsPalette::css(faint);
    // Border and padding add up to the same inset in every state, so the
    // accent ring that comes with the keyboard does not move the text.
    const QString border = prominent ? QStringLiteral("2px solid transparent;padding:3px 6px")
                                     : QStringLiteral("1px solid %1;padding:4px 7px").arg(ControlsPalette::css(tint_));
    const QString ring = QStringLiteral("%1px solid %2;padding:3px 6px")
                             .arg(ControlsPalette::focusRingWidth)
                             .arg(ControlsPalette::css(ControlsPalette::focusRing()));
    setStyleSheet(QStringLiteral("QPushButton{color:%1;background:%2;border:%3;border-radius:6px;}"
                                 "QPushButton:pressed{background:%4;}"
                                 "QPushButton:focus{border:%5;}")
                      .arg(ControlsPalette::css(textColor_), fill, border, ControlsPalette::css(pressed), ring));
    if (symbol_) {
        setIcon(QIcon(qt::QtSymbols::pixmap(*symbol_, 16, textColor_)));
        setIconSize(QSize(16, 16));
    }
}

}  // namespace vistrel::controls

/*
 * Draws both button looks through one style sheet built from the tint and text colour. The
 * constructor and both setters store their value and then call applyStyle, which rebuilds the
 * sheet and icon from scratch.
 */
#include "controls/ControlsButton.hpp"

#include "controls/ControlsPalette.hpp"

namespace vistrel::controls {

ControlsButton::ControlsButton(const QString& text, Style style, const QColor& tint, QWidget* parent)
    : QPushButton(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")), parent),
      style_(style), tint_(tint), textColor_(style == Style::prominent ? Qt::white : tint) {
    setCursor(Qt::PointingHandCursor);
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
    QColor faint = tint_;
    faint.setAlphaF(0.18f);
    // A factor of 130 divides the brightness by 1.3; both styles use this fill while pressed.
    QColor pressed = tint_.darker(130);
    const QString fill = style_ == Style::prominent ? ControlsPalette::css(tint_) : ControlsPalette::css(faint);
    const QString border = style_ == Style::prominent ? QStringLiteral("none")
                                                      : QStringLiteral("1px solid %1").arg(ControlsPalette::css(tint_));
    setStyleSheet(QStringLiteral("QPushButton{color:%1;background:%2;border:%3;border-radius:6px;padding:5px 8px;}"
                                 "QPushButton:pressed{background:%4;}")
                      .arg(ControlsPalette::css(textColor_), fill, border, ControlsPalette::css(pressed)));
    // The sheet's colour does not reach the pixmap, so the icon is drawn again whenever the text
    // colour may have changed.
    if (symbol_) {
        setIcon(QIcon(qt::QtSymbols::pixmap(*symbol_, 16, textColor_)));
        setIconSize(QSize(16, 16));
    }
}

}  // namespace vistrel::controls

/*
 * Makes the window's text labels, setting the font on the widget and the colour through a style
 * sheet, so recolouring a label later leaves its font alone.
 */
#include "controls/ControlsText.hpp"

#include <QLabel>

#include "controls/ControlsPalette.hpp"
#include "platform/qt/QtConversions.hpp"

namespace vistrel::controls {

QFont ControlsText::font(double pixelSize, int weight, Design design) {
    return qt::pixelFont(pixelSize, weight,
                         design == Design::monospaced ? qt::FontFamily::monospaced : qt::FontFamily::system);
}

QLabel* ControlsText::label(const QString& text, double pixelSize, int weight, const QColor& color, QWidget* parent,
                            Design design) {
    auto* label = new QLabel(text, parent);
    label->setFont(font(pixelSize, weight, design));
    setColor(*label, color);
    return label;
}

void ControlsText::setColor(QLabel& label, const QColor& color) {
    // This replaces the label's whole style sheet; the transparent background lets the card's fill
    // show behind the text.
    label.setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(ControlsPalette::css(color)));
}

}  // namespace vistrel::controls

#include "controls/ControlsStyleSheets.hpp"

#include "controls/ControlsPalette.hpp"

namespace vistrel::controls {

namespace {

QString css(const QColor& color) { return ControlsPalette::css(color); }

}  // namespace

QString ControlsStyleSheets::popUp() {
    return QStringLiteral("QComboBox{color:%1;background:%2;border:1px solid %3;border-radius:5px;padding:3px 8px;}"
                          "QComboBox:focus{border:%5px solid %4;padding:2px 7px;}"
                          "QComboBox::drop-down{border:none;width:18px;}"
                          "QComboBox QAbstractItemView{color:%1;background:%2;selection-color:black;"
                          "selection-background-color:%4;border:1px solid %3;}")
        .arg(css(ControlsPalette::title()), css(ControlsPalette::controlBackground()),
             css(ControlsPalette::controlEdge()), css(ControlsPalette::focusRing()))
        .arg(ControlsPalette::focusRingWidth);
}

// The selected segment is the accent with black text; the others are the card
// lightened, with white text. Both read at 7:1 or more, and the selected one
// stands 3:1 or more apart from the others.
QString ControlsStyleSheets::segment() {
    return QStringLiteral("QPushButton{color:white;background:#33ffffff;border:1px solid #55ffffff;padding:4px 4px;}"
                          "QPushButton:checked{color:black;background:%1;}"
                          "QPushButton:focus{border:%2px solid %1;padding:3px 3px;}"
                          "QPushButton:checked:focus{border:%2px solid white;}")
        .arg(css(ControlsPalette::focusRing()))
        .arg(ControlsPalette::focusRingWidth);
}

// The box has a light edge on the card's own blue and fills with the accent
// when checked (the tick is drawn over it); a transparent ring of the focus
// ring's width keeps the text still when the focus comes.
QString ControlsStyleSheets::checkBox() {
    return QStringLiteral("QCheckBox{color:%1;border:%5px solid transparent;border-radius:4px;padding:1px;}"
                          "QCheckBox:focus{border-color:%4;}"
                          "QCheckBox::indicator{width:14px;height:14px;border:2px solid %3;border-radius:3px;"
                          "background:%2;}"
                          "QCheckBox::indicator:checked{border-color:%4;background:%4;}")
        .arg(css(ControlsPalette::title()), css(ControlsPalette::controlBackground()),
             css(ControlsPalette::controlEdge()), css(ControlsPalette::focusRing()))
        .arg(ControlsPalette::focusRingWidth);
}

// A light track, the accent up to the handle and a white handle.
QString ControlsStyleSheets::slider() {
    return QStringLiteral("QSlider{border:%4px solid transparent;border-radius:5px;padding:2px;}"
                          "QSlider:focus{border-color:%2;}"
                          "QSlider::groove:horizontal{height:6px;background:%1;border-radius:3px;}"
                          "QSlider::sub-page:horizontal{background:%2;border-radius:3px;}"
                          "QSlider::handle:horizontal{background:%3;width:16px;margin:-6px 0;border-radius:8px;}")
        .arg(css(ControlsPalette::controlEdge()), css(ControlsPalette::focusRing()), css(ControlsPalette::title()))
        .arg(ControlsPalette::focusRingWidth);
}

}  // namespace vistrel::controls

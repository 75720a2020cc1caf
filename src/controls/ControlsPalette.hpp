#pragma once

#include <QColor>
#include <QString>

namespace vistrel::controls {

// The controls window's colours, in one place.
struct ControlsPalette {
    static QColor windowBackground() { return QColor::fromRgbF(0.05f, 0.07f, 0.11f); }
    static QColor cardBackground() { return QColor::fromRgbF(0.09f, 0.13f, 0.20f); }
    static QColor footerBackground() { return QColor::fromRgbF(0.07f, 0.10f, 0.16f); }
    static QColor title() { return Qt::white; }
    static QColor subtitle() { return grey(0.78); }
    // Light enough to read at 7:1 on the card at its small size.
    static QColor engineSummary() { return grey(0.86); }
    static QColor shortcutAction() { return grey(0.85); }
    static QColor cyan() { return QColor::fromRgbF(0.0f, 1.0f, 1.0f); }
    static QColor badgeFill() { return QColor::fromRgbF(0.0f, 1.0f, 1.0f, 0.22f); }
    static QColor headerGradientFrom() { return QColor::fromRgbF(0.20f, 0.90f, 0.72f); }
    static QColor headerGradientTo() { return QColor::fromRgbF(0.25f, 0.72f, 1.00f); }
    static QColor latchTint() { return QColor::fromRgbF(0.12f, 0.78f, 0.65f); }
    static QColor lowVisionTitle() { return QColor::fromRgbF(0.99f, 0.86f, 0.28f); }
    static QColor yellow() { return QColor::fromRgbF(1.0f, 0.8f, 0.0f); }
    static QColor grey() { return QColor::fromRgbF(0.56f, 0.56f, 0.58f); }
    static QColor green() { return QColor::fromRgbF(0.2f, 0.78f, 0.35f); }
    static QColor orange() { return QColor::fromRgbF(1.0f, 0.58f, 0.0f); }
    // A grey light enough to carry black text at 7:1.
    static QColor quietFill() { return grey(0.78); }

    // The ring around the control with the keyboard focus: the accent, wide
    // enough to be seen, at well over 3:1 against every card.
    static QColor focusRing() { return cyan(); }
    static constexpr int focusRingWidth = 2;
    // The face of pop-up menus and unchecked boxes, a step lighter than the
    // card, and the light edge that marks out their shape on it.
    static QColor controlBackground() { return QColor::fromRgbF(0.13f, 0.18f, 0.27f); }
    static QColor controlEdge() { return grey(0.82); }

    // The level runs from 0 for black to 1 for white.
    static QColor grey(double whiteLevel) {
        const float w = float(whiteLevel);
        return QColor::fromRgbF(w, w, w);
    }
    // For style sheets.
    static QString css(const QColor& color) { return color.name(QColor::HexArgb); }
};

}  // namespace vistrel::controls

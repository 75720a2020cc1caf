/*
 * Supplies the window's colours as values built on each call, with channels given as fractions
 * from 0 to 1. Painting code uses them directly, while style sheets take them through css, which
 * writes the alpha first, as #AARRGGBB.
 */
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
    static QColor engineSummary() { return grey(0.72); }
    static QColor shortcutAction() { return grey(0.85); }
    static QColor cyan() { return QColor::fromRgbF(0.0f, 1.0f, 1.0f); }
    // The same cyan at 22% opacity: 0.22 of 255 is about 56, hex 38, so css gives #3800ffff.
    static QColor badgeFill() { return QColor::fromRgbF(0.0f, 1.0f, 1.0f, 0.22f); }
    static QColor headerGradientFrom() { return QColor::fromRgbF(0.20f, 0.90f, 0.72f); }
    static QColor headerGradientTo() { return QColor::fromRgbF(0.25f, 0.72f, 1.00f); }
    static QColor latchTint() { return QColor::fromRgbF(0.12f, 0.78f, 0.65f); }
    static QColor lowVisionTitle() { return QColor::fromRgbF(0.99f, 0.86f, 0.28f); }
    static QColor yellow() { return QColor::fromRgbF(1.0f, 0.8f, 0.0f); }
    // Not the same as grey(0.56): blue is slightly higher here, while the overload taking a level
    // sets the three channels equal.
    static QColor grey() { return QColor::fromRgbF(0.56f, 0.56f, 0.58f); }
    static QColor green() { return QColor::fromRgbF(0.2f, 0.78f, 0.35f); }
    static QColor orange() { return QColor::fromRgbF(1.0f, 0.58f, 0.0f); }

    // The level runs from 0 for black to 1 for white.
    static QColor grey(double whiteLevel) {
        const float w = float(whiteLevel);
        return QColor::fromRgbF(w, w, w);
    }
    // For style sheets.
    static QString css(const QColor& color) { return color.name(QColor::HexArgb); }
};

}  // namespace vistrel::controls

#pragma once

#include <cmath>

#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QRect>
#include <QRectF>

#include "geometry/DesktopCoords.hpp"
#include "geometry/Rect.hpp"
#include "platform/Platform.hpp"
#include "platform/RGBAColor.hpp"

namespace vistrel::qt {

// The core's records in Qt's terms. Qt's window geometry is the root window's
// space, which is Vistrel's top-left space on X11.

inline QColor toQColor(const RGBAColor& color) {
    return QColor::fromRgbF(float(color.red), float(color.green), float(color.blue), float(color.alpha));
}

// A bottom-left frame (y up from the primary screen's bottom) as a window geometry.
// Panels go on the installed desktop's screens.
inline QRect windowGeometryFromBottomLeft(const Rect& bottomLeft) {
    const double primaryHeight =
        DesktopCoords::primaryScreenHeight(DesktopCoords::orNoScreens(Platform::current().screens));
    const Rect q = DesktopCoords::globalRectFromBottomLeft(bottomLeft, primaryHeight);
    return QRect(int(std::lround(q.minX())), int(std::lround(q.minY())), int(std::lround(q.width())),
                 int(std::lround(q.height())));
}

// A rectangle in view coordinates (origin bottom-left, y up) inside a widget
// of the given height, in the widget's own coordinates (y down).
inline QRectF widgetRectFromView(const Rect& view, double widgetHeight) {
    return QRectF(view.minX(), widgetHeight - view.maxY(), view.width(), view.height());
}

enum class FontFamily { system, monospaced };

// Vistrel's sizes are X11 pixels ("points are pixels"), so fonts are sized in
// pixels, not in typographic points that would scale with the screen's DPI.
inline QFont pixelFont(double pixels, int weight, FontFamily family = FontFamily::system) {
    QFont font = family == FontFamily::monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont();
    font.setPixelSize(std::max(1, int(std::lround(pixels))));
    font.setWeight(QFont::Weight(weight));
    return font;
}

}  // namespace vistrel::qt

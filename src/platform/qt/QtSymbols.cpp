/*
 * Draws a symbol in two stages: shapeOf describes it as paths on the 24-unit grid, and paint
 * scales those paths onto a transparent pixmap. The two pixmap overloads differ only in the brush
 * they build, so a flat colour and a gradient take the same route. Cutouts come last because they
 * erase what is already painted.
 */
#include "platform/qt/QtSymbols.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace vistrel::qt {

namespace {

// Symbols are drawn on a 24 x 24 grid and scaled.
constexpr double kGrid = 24.0;

// Each corner is one open stroke of two arms, and the sign tables point both arms into the box.
// For a box from (3, 3) to (21, 21) with arm 5, the top-right one runs (16, 3), (21, 3), (21, 8).
void cornerBrackets(QPainterPath& path, QRectF box, double arm) {
    const QPointF corners[4] = {box.topLeft(), box.topRight(), box.bottomRight(), box.bottomLeft()};
    const int dx[4] = {1, -1, -1, 1};
    const int dy[4] = {1, 1, -1, -1};
    for (int i = 0; i < 4; ++i) {
        path.moveTo(corners[i] + QPointF(dx[i] * arm, 0));
        path.lineTo(corners[i]);
        path.lineTo(corners[i] + QPointF(0, dy[i] * arm));
    }
}

// Outlined strokes and filled shapes of one symbol, on the 24-unit grid.
struct Shape {
    QPainterPath strokes;
    QPainterPath fills;
    QPainterPath cutouts;  // removed from the fills
};

// The switch has no default, so a symbol added without a case here comes out as an empty shape and
// a blank pixmap.
Shape shapeOf(QtSymbols::Symbol symbol) {
    Shape s;
    using S = QtSymbols::Symbol;
    switch (symbol) {
        case S::viewfinder:
            cornerBrackets(s.strokes, QRectF(3, 3, 18, 18), 5);
            s.fills.addEllipse(QPointF(12, 12), 2.5, 2.5);
            break;
        case S::viewfinderCircleFill:
            s.fills.addEllipse(QPointF(12, 12), 11.5, 11.5);
            cornerBrackets(s.cutouts, QRectF(6.5, 6.5, 11, 11), 3.5);
            s.cutouts.addEllipse(QPointF(12, 12), 1.8, 1.8);
            break;
        case S::eyeSlash:
            s.strokes.moveTo(2, 12);
            s.strokes.quadTo(12, 2, 22, 12);
            s.strokes.quadTo(12, 22, 2, 12);
            s.strokes.addEllipse(QPointF(12, 12), 3, 3);
            s.strokes.moveTo(4, 20);
            s.strokes.lineTo(20, 4);
            break;
        case S::expandArrows:
            s.strokes.moveTo(4, 4);
            s.strokes.lineTo(10, 10);
            s.strokes.moveTo(4, 10);
            s.strokes.lineTo(4, 4);
            s.strokes.lineTo(10, 4);
            s.strokes.moveTo(20, 20);
            s.strokes.lineTo(14, 14);
            s.strokes.moveTo(20, 14);
            s.strokes.lineTo(20, 20);
            s.strokes.lineTo(14, 20);
            break;
        case S::viewfinderRectangular:
            cornerBrackets(s.strokes, QRectF(2, 6, 20, 12), 4);
            break;
        case S::speakerWaves:
            s.fills.moveTo(3, 9);
            s.fills.lineTo(7, 9);
            s.fills.lineTo(12, 4);
            s.fills.lineTo(12, 20);
            s.fills.lineTo(7, 15);
            s.fills.lineTo(3, 15);
            s.fills.closeSubpath();
            // Qt measures arc angles counter-clockwise from three o'clock, so 60 with a sweep of
            // -120 ends at -60 and the wave bulges to the right. arcMoveTo starts a separate
            // subpath; without it a line would lead to the arc's start.
            s.strokes.arcMoveTo(QRectF(9, 8, 8, 8), 60);
            s.strokes.arcTo(QRectF(9, 8, 8, 8), 60, -120);
            s.strokes.arcMoveTo(QRectF(7, 4, 16, 16), 60);
            s.strokes.arcTo(QRectF(7, 4, 16, 16), 60, -120);
            break;
        case S::documentMagnifier:
            s.strokes.addRoundedRect(QRectF(4, 2, 12, 16), 2, 2);
            s.strokes.moveTo(7, 7);
            s.strokes.lineTo(13, 7);
            s.strokes.moveTo(7, 10);
            s.strokes.lineTo(11, 10);
            s.strokes.addEllipse(QPointF(15, 15), 4, 4);
            s.strokes.moveTo(18, 18);
            s.strokes.lineTo(22, 22);
            break;
        case S::checkmarkCircle:
            s.fills.addEllipse(QPointF(12, 12), 11, 11);
            // The tick stays an open path: cutouts are stroked with a pen, not filled.
            s.cutouts.moveTo(6.5, 12.5);
            s.cutouts.lineTo(10, 16);
            s.cutouts.lineTo(17.5, 8);
            break;
        case S::warningTriangle:
            s.fills.moveTo(12, 1.5);
            s.fills.lineTo(23, 21.5);
            s.fills.lineTo(1, 21.5);
            s.fills.closeSubpath();
            s.cutouts.moveTo(12, 8);
            s.cutouts.lineTo(12, 14.5);
            // Half a unit of line under round caps comes out as the dot of the exclamation mark.
            s.cutouts.moveTo(12, 17.5);
            s.cutouts.lineTo(12, 18);
            break;
    }
    return s;
}

QPixmap paint(QtSymbols::Symbol symbol, int size, const QBrush& brush) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // From here on units are grid units, pen widths included: at size 48 the scale is 2 and the
    // 2.2 pen is 4.4 pixels wide.
    painter.scale(size / kGrid, size / kGrid);
    const Shape shape = shapeOf(symbol);
    painter.fillPath(shape.fills, brush);
    painter.setPen(QPen(brush, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape.strokes);
    if (!shape.cutouts.isEmpty()) {
        // Clear erases to transparent wherever the pen passes, so the black is never seen.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.setPen(QPen(Qt::black, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(shape.cutouts);
    }
    return pixmap;
}

}  // namespace

QPixmap QtSymbols::pixmap(Symbol symbol, int size, const QColor& color) { return paint(symbol, size, QBrush(color)); }

QPixmap QtSymbols::pixmap(Symbol symbol, int size, const QColor& from, const QColor& to) {
    // The gradient is given in grid units because the brush follows the painter's scale, so it
    // spans the whole symbol at any size.
    QLinearGradient gradient(0, 0, kGrid, kGrid);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    return paint(symbol, size, QBrush(gradient));
}

}  // namespace vistrel::qt

#pragma once

#include <QColor>
#include <QPixmap>

namespace vistrel::qt {

// Vistrel's own small symbols, drawn in code so they look the same on every
// desktop, whatever icon theme it has. Each is drawn in one colour on a
// transparent square; the header's filled viewfinder takes a gradient.
class QtSymbols {
public:
    enum class Symbol {
        viewfinder,             // corner brackets around a dot (the product mark)
        viewfinderCircleFill,   // the mark cut out of a filled disc (header)
        eyeSlash,               // hide the stage chrome
        expandArrows,           // latch: arrows to the top-left and bottom-right
        viewfinderRectangular,  // box-zoom: a wide viewfinder
        speakerWaves,           // speak under the cursor
        documentMagnifier,      // read the window aloud
        checkmarkCircle,        // permission granted
        warningTriangle,        // permission missing
    };

    static QPixmap pixmap(Symbol symbol, int size, const QColor& color);
    // The symbol filled with a diagonal gradient (top-left to bottom-right).
    static QPixmap pixmap(Symbol symbol, int size, const QColor& from, const QColor& to);
};

}  // namespace vistrel::qt

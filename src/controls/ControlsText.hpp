/*
 * Converts UTF-8 text for Qt and declares the shared makers of fonts and labels, so that text size
 * and colour are passed in as arguments.
 */
#pragma once

#include <string_view>

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace vistrel::controls {

// Labels and fonts of the controls window. Sizes are X11 pixels.
class ControlsText {
public:
    enum class Design { regular, monospaced };

    static QFont font(double pixelSize, int weight, Design design = Design::regular);
    static QLabel* label(const QString& text, double pixelSize, int weight, const QColor& color, QWidget* parent,
                         Design design = Design::regular);
    static void setColor(QLabel& label, const QColor& color);
    // The size is passed along because a string_view need not end in a null character.
    static QString qs(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }
};

}  // namespace vistrel::controls

#pragma once

#include <optional>

#include <QColor>
#include <QPushButton>

#include "platform/qt/QtSymbols.hpp"

namespace vistrel::controls {

// A push button in one of the two looks the window uses: "prominent" (filled
// with its tint) and "bordered" (a tinted outline and text on a faint fill).
class ControlsButton final : public QPushButton {
    Q_OBJECT
public:
    enum class Style { prominent, bordered };

    ControlsButton(const QString& text, Style style, const QColor& tint, QWidget* parent = nullptr);

    // Changes the tint and, for prominent buttons, the text colour.
    void setTint(const QColor& tint, std::optional<QColor> textColor = std::nullopt);
    void setSymbol(qt::QtSymbols::Symbol symbol);
    QColor tint() const { return tint_; }

private:
    void applyStyle();

    Style style_ = Style::bordered;
    QColor tint_;
    QColor textColor_;
    std::optional<qt::QtSymbols::Symbol> symbol_;
};

}  // namespace vistrel::controls

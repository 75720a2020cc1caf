#pragma once

#include <QCheckBox>

namespace vistrel::controls {

// A check box in the window's colours: a light-edged box on the card's blue,
// filled with the accent and ticked in black when checked, and the accent
// focus ring around box and text while it has the keyboard.
class ControlsCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit ControlsCheckBox(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawTick();
};

}  // namespace vistrel::controls

#pragma once

#include <QPixmap>
#include <QWidget>

#include "platform/BoxSelectionDrawing.hpp"

namespace vistrel {
class BoxSelectionInput;
}

namespace vistrel::qt {

// The box selection overlay's window and view: it draws the picture the core
// hands over and reports the pointer and keys back in view coordinates
// (origin bottom-left, y up). It bypasses the window manager but takes the
// keyboard, so Escape reaches it whatever was focused before.
class QtBoxSelectionWidget final : public QWidget {
    Q_OBJECT
public:
    explicit QtBoxSelectionWidget(BoxSelectionInput& input);
    ~QtBoxSelectionWidget() override;

    // Stops all delivery; no event reaches the input afterwards.
    void detachInput() { input_ = nullptr; }
    void setDrawing(const BoxSelectionDrawing& drawing);
    // Without a compositor the window cannot be translucent: it shows this
    // still of the desktop under it, dimmed, with the selection undimmed.
    void setDesktopStill(QPixmap still);

    const BoxSelectionDrawing& drawing() const { return drawing_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void paintLabelPill(QPainter& painter) const;

    BoxSelectionInput* input_ = nullptr;
    BoxSelectionDrawing drawing_;
    QPixmap desktopStill_;
    bool leftButtonDown_ = false;
};

}  // namespace vistrel::qt

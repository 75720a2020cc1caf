#pragma once

#include <memory>

#include "platform/BoxSelectionPanel.hpp"

namespace vistrel {
class BoxSelectionInput;
}

namespace vistrel::qt {

class QtBoxSelectionWidget;

// One box selection overlay as a Qt window. Main thread only.
class QtBoxSelectionPanel final : public BoxSelectionPanel {
public:
    explicit QtBoxSelectionPanel(BoxSelectionInput& input);
    ~QtBoxSelectionPanel() override;
    QtBoxSelectionPanel(const QtBoxSelectionPanel&) = delete;
    QtBoxSelectionPanel& operator=(const QtBoxSelectionPanel&) = delete;

    void show(const Rect& bottomLeftFrame, StageWindowLevel windowLevel) override;
    void close() override;
    void redraw(const BoxSelectionDrawing& drawing) override;
    Size measureLabelText(const std::string& text, double fontSize) const override;
    void pushCrosshairCursor() override;
    void popCursor() override;

    QtBoxSelectionWidget& widget() { return *widget_; }
    // Cursors pushed and not yet popped by this panel.
    int pushedCursors() const { return pushedCursors_; }

private:
    std::unique_ptr<QtBoxSelectionWidget> widget_;
    int pushedCursors_ = 0;
    bool keyboardGrabbed_ = false;
};

}  // namespace vistrel::qt

#pragma once

#include <QWidget>

#include "geometry/Rect.hpp"

namespace vistrel {
class StageCommands;
}

namespace vistrel::qt {

class QtCornerPillView;

// The corner pill's own window: it bypasses the window manager, stays above
// the stage canvas at the pill's level and receives clicks, but never takes
// the keyboard focus, so the magnified application keeps it. Main thread only.
class QtCornerPillPanel final : public QWidget {
    Q_OBJECT
public:
    explicit QtCornerPillPanel(StageCommands& commands);
    ~QtCornerPillPanel() override;

    // Covers the bottom-left frame and shows the pill above the lower levels.
    void orderFront(const Rect& bottomLeftFrame);
    void orderOut();

    QtCornerPillView& view() { return *view_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QtCornerPillView* view_ = nullptr;
};

}  // namespace vistrel::qt

#pragma once

#include "platform/StageWindowLevel.hpp"

class QWidget;

namespace vistrel::qt {

// Shows and hides Vistrel's override-redirect Qt windows in level order.
// The window manager does not stack them, so on X11 they join the process's
// one registry of Vistrel's windows, which the stage's own X windows use too:
// canvas < corner pill < box overlay < toast, whichever toolkit made them.
// Main thread only.
class QtOverlayStack {
public:
    // Shows the window and restacks every shown Vistrel window by level.
    static void show(QWidget& window, StageWindowLevel level);
    // Hides the window and takes it out of the order.
    static void hide(QWidget& window);
};

}  // namespace vistrel::qt

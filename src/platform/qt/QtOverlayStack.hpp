#pragma once

#include <vector>

#include "platform/StageWindowLevel.hpp"

class QWidget;

namespace vistrel::qt {

// Keeps Vistrel's override-redirect windows in level order. The window
// manager does not stack them, and among such windows the one raised last
// is on top, so showing a panel raises it and then every shown panel of a
// higher level again. Main thread only.
class QtOverlayStack {
public:
    // Registers the window (once) and brings it to the top of its level.
    static void raise(QWidget& window, StageWindowLevel level);
    // Forgets a window that is being destroyed.
    static void forget(QWidget& window);

private:
    struct Entry {
        QWidget* window = nullptr;
        StageWindowLevel level = StageWindowLevel::canvas;
    };
    static std::vector<Entry>& entries();
};

}  // namespace vistrel::qt

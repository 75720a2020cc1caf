#pragma once

#include <string>

#include "geometry/Rect.hpp"
#include "geometry/Size.hpp"
#include "platform/BoxSelectionDrawing.hpp"
#include "platform/StageWindowLevel.hpp"

namespace vistrel {

// The window of one box selection: a borderless, transparent, shadowless
// panel covering one screen that takes the keyboard and every click, shown
// at a fixed window level above the stage and below the toast. Main thread
// only. Created hidden by BoxSelectionPanelFactory; its view reports events
// to the BoxSelectionInput given at creation, until close().
class BoxSelectionPanel {
public:
    virtual ~BoxSelectionPanel() = default;

    // Covers the bottom-left frame at the window level, activates Vistrel ignoring
    // other applications, makes the panel key and front (also regardless of
    // activation) and gives its view the keyboard. Called once.
    virtual void show(const Rect& bottomLeftFrame, StageWindowLevel windowLevel) = 0;
    // Hides the panel for good; no events are delivered afterwards. The panel
    // may be destroyed later, but never from inside an event it delivers.
    virtual void close() = 0;
    // Replaces what the view shows and repaints it soon.
    virtual void redraw(const BoxSelectionDrawing& drawing) = 0;
    // The size of the text in the label font (monospaced system font of the
    // given size, bold).
    virtual Size measureLabelText(const std::string& text, double fontSize) const = 0;
    // The crosshair cursor over the whole desktop until the matching pop.
    // Pushes and pops pair up; the cursor before the push comes back.
    virtual void pushCrosshairCursor() = 0;
    virtual void popCursor() = 0;
};

}  // namespace vistrel

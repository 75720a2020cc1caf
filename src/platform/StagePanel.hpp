#pragma once

#include <memory>

#include "geometry/Rect.hpp"
#include "platform/StageWindowLevel.hpp"

namespace vistrel {

class StageCanvasBackend;

// The three borderless panels of the stage. Each kind fixes the panel's level
// and behaviour; none ever takes the keyboard focus, all join every desktop and
// stay out of window cycling.
enum class StagePanelKind {
    stage,       // level canvas, opaque dark background, ignores the mouse
    beacon,      // level canvas, clear background, ignores the mouse
    cornerPill,  // level cornerPill, shadowed, receives the mouse; shows the pill view
};

// One panel. Main thread only. A panel is created ordered out at alpha 1.
// Destroying a panel that is still on screen is a fault of the owner: order
// it out first.
class StagePanel {
public:
    virtual ~StagePanel() = default;

    virtual StagePanelKind kind() const = 0;
    virtual StageWindowLevel level() const = 0;
    // bottom-left points.
    virtual Rect frame() const = 0;
    // 0 = fully transparent (on X11 without a compositor: not mapped), 1 = opaque.
    virtual void setAlpha(double alpha) = 0;
    virtual double alpha() const = 0;
    // Shows the panel above every window of a lower level, whichever
    // application is active. Showing a shown panel re-raises it.
    virtual void orderFrontRegardless() = 0;
    // Hides the panel. Hiding a hidden panel does nothing.
    virtual void orderOut() = 0;
    virtual bool isOnScreen() const = 0;
    // The drawing backend of a canvas filling this panel (stage and beacon
    // panels). Never null: without a device the backend reports isReady() false.
    virtual std::shared_ptr<StageCanvasBackend> makeCanvasBackend() = 0;
};

}  // namespace vistrel

#pragma once

#include <string>

#include "geometry/Rect.hpp"
#include "platform/RGBAColor.hpp"

namespace vistrel {

// The toast's window: a borderless, non-activating panel that never takes
// focus and lets every click fall through, holding one centred line of text
// that is cut with an ellipsis at its end when too long. Main thread only.
// Created hidden by ToastPanelFactory.
class ToastPanel {
public:
    virtual ~ToastPanel() = default;

    virtual void setText(const std::string& text) = 0;
    // The outline colour of the content view.
    virtual void setAccent(const RGBAColor& accent) = 0;
    // Moves and resizes the panel (bottom-left frame) and its label (relative to
    // the content, y up), redrawing at once.
    virtual void setFrame(const Rect& bottomLeftFrame, const Rect& labelFrame) = 0;
    // Shows the panel above everything at its level without activating Vistrel
    // and without animation. Showing a visible panel keeps it shown.
    virtual void orderFrontRegardless() = 0;
    // Hides the panel; hiding a hidden panel does nothing.
    virtual void orderOut() = 0;
};

}  // namespace vistrel

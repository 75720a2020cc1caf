#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "geometry/Point.hpp"
#include "geometry/Rect.hpp"
#include "geometry/Size.hpp"
#include "platform/BoxSelectionDrawing.hpp"
#include "platform/BoxSelectionInput.hpp"
#include "platform/LabelPill.hpp"

namespace vistrel {

// What the box selection view does with the pointer and the keyboard, and
// what it shows, without the window. View coordinates have their origin at
// the bottom-left of the covered screen and y up; the finished selection is
// reported in global top-left coordinates. Main thread only.
//
// Every path of mouse-up and Escape ends in exactly one callback. The
// callbacks may destroy the model: it touches none of its members after
// calling one.
class BoxSelectionModel final : public BoxSelectionInput {
public:
    static constexpr double minimumSide = 24.0;
    static constexpr std::uint16_t escapeKeyCode = 53;
    static constexpr std::string_view hintText = "Drag around any device or area to fill screen  (Esc to cancel)";
    static constexpr double labelGapAboveSelection = 14.0;
    static constexpr double labelMinimumDistanceFromTop = 40.0;
    static constexpr double hintDistanceFromTop = 64.0;
    static constexpr double pillPaddingX = 12.0;
    static constexpr double pillPaddingY = 6.0;
    static constexpr double pillEdgeMargin = 12.0;

    using TextMeasure = std::function<Size(const std::string& text, double fontSize)>;

    // `bounds` is the view's size (the screen's); `screenGlobalFrame` the
    // screen's frame in global top-left coordinates.
    BoxSelectionModel(Size bounds, Rect screenGlobalFrame);

    std::function<void(const Rect& globalRect)> onSelectGlobalRect;
    std::function<void()> onCancel;
    // Called when what the view shows has changed.
    std::function<void()> onNeedsDisplay;

    void mouseDown(Point viewPoint) override;
    void mouseDragged(Point viewPoint) override;
    void mouseUp(Point viewPoint) override;
    KeyHandling keyDown(std::uint16_t keyCode) override;

    // The whole picture for the current drag, with the label placed from the
    // measured size of its text.
    BoxSelectionDrawing drawing(const TextMeasure& measure) const;

    Size bounds() const { return bounds_; }
    Rect screenGlobalFrame() const { return screenGlobalFrame_; }
    std::optional<Point> dragStart() const { return dragStart_; }
    std::optional<Point> dragCurrent() const { return dragCurrent_; }

    // The rectangle spanned by two corners, whichever way it was dragged.
    static Rect spannedRect(Point a, Point b);
    // How much filling the view with the selection magnifies it.
    static double zoomEstimate(Size bounds, const Rect& selection);
    // "<w> x <h>  ·  <zoom>x" with the size truncated to whole points and the
    // zoom to one decimal ('.' whatever the C locale).
    static std::string sizeLabel(const Rect& selection, double zoom);
    // A pill around text of the measured size, centred on `at` but kept 12
    // points inside every edge of the view; on a view too small for both
    // margins the left and bottom ones win.
    static LabelPill labelPill(std::string text, Size textSize, Point at, Size bounds);

private:
    void requestDisplay() const;
    Rect globalRectFromView(const Rect& viewRect) const;

    Size bounds_;
    Rect screenGlobalFrame_;
    std::optional<Point> dragStart_;
    std::optional<Point> dragCurrent_;
};

}  // namespace vistrel

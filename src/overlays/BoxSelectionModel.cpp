/*
 * Turns a mouse drag over a screen-covering view into a desktop rectangle, and describes what to
 * draw meanwhile. A press opens the drag, movement updates it, and the release closes it and
 * reports either a selection or a cancellation through the callbacks. Drawing only reads that
 * state, showing a hint until a drag exists and then the rectangle with its size and estimated
 * zoom. View coordinates grow upwards and global ones downwards, so the result is flipped on its
 * way out.
 */
#include "overlays/BoxSelectionModel.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vistrel {

BoxSelectionModel::BoxSelectionModel(Size bounds, Rect screenGlobalFrame)
    : bounds_(bounds), screenGlobalFrame_(screenGlobalFrame) {}

void BoxSelectionModel::mouseDown(Point viewPoint) {
    dragStart_ = viewPoint;
    dragCurrent_ = viewPoint;
    requestDisplay();
}

void BoxSelectionModel::mouseDragged(Point viewPoint) {
    dragCurrent_ = viewPoint;
    requestDisplay();
}

void BoxSelectionModel::mouseUp(Point viewPoint) {
    if (!dragStart_) {
        // A release without a press (the press went elsewhere) is a cancellation.
        if (auto cancelled = onCancel) cancelled();
        return;
    }
    // The release point, not the last drag position: a fast flick can end
    // beyond the last reported drag.
    const Rect selection = spannedRect(*dragStart_, viewPoint);
    // The drag is cleared before a callback runs, so a handler finds the model idle. The handlers
    // are called through local copies, which stay valid even if the handler replaces the callback.
    dragStart_.reset();
    dragCurrent_.reset();
    // Both sides must reach the minimum, so a long but very thin drag cancels.
    if (selection.width() >= minimumSide && selection.height() >= minimumSide) {
        if (auto selected = onSelectGlobalRect) selected(globalRectFromView(selection));
    } else if (auto cancelled = onCancel) {
        cancelled();
    }
}

BoxSelectionInput::KeyHandling BoxSelectionModel::keyDown(std::uint16_t keyCode) {
    if (keyCode != escapeKeyCode) return KeyHandling::passOn;
    if (auto cancelled = onCancel) cancelled();
    return KeyHandling::handled;
}

BoxSelectionDrawing BoxSelectionModel::drawing(const TextMeasure& measure) const {
    BoxSelectionDrawing picture;
    picture.bounds = bounds_;
    // Used only for measuring. labelPill returns a fresh label with the default font size, so
    // measured and drawn sizes agree.
    const double fontSize = picture.label.fontSize;
    if (dragStart_ && dragCurrent_) {
        const Rect selection = spannedRect(*dragStart_, *dragCurrent_);
        picture.selection = selection;
        std::string text = sizeLabel(selection, zoomEstimate(bounds_, selection));
        const Point at{selection.midX(), std::min(selection.maxY() + labelGapAboveSelection,
                                                  bounds_.height - labelMinimumDistanceFromTop)};
        // Measured in a statement of its own, because the next call moves the text away.
        const Size textSize = measure(text, fontSize);
        picture.label = labelPill(std::move(text), textSize, at, bounds_);
    } else {
        std::string text(hintText);
        const Point at{bounds_.width / 2.0, bounds_.height - hintDistanceFromTop};
        const Size textSize = measure(text, fontSize);
        picture.label = labelPill(std::move(text), textSize, at, bounds_);
    }
    return picture;
}

// Works for a drag in any direction: (300, 80) to (100, 200) gives origin (100, 80) and size 200 x
// 120.
Rect BoxSelectionModel::spannedRect(Point a, Point b) {
    return Rect{std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(a.x - b.x), std::fabs(a.y - b.y)};
}

// The tighter axis decides: in bounds of 1920 x 1080, a 480 x 360 selection gives 4 across and 3
// down, so 3. Sides under one unit count as 1, which keeps a drag that has just begun from
// dividing by zero.
double BoxSelectionModel::zoomEstimate(Size bounds, const Rect& selection) {
    const double across = bounds.width / std::max(selection.width(), 1.0);
    const double down = selection.height() < 1.0 ? bounds.height : bounds.height / selection.height();
    return std::min(across, down);
}

std::string BoxSelectionModel::sizeLabel(const Rect& selection, double zoom) {
    char zoomText[64] = {};
    // No terminator is written, so the text's length comes from the returned pointer. The sides
    // below are truncated, not rounded: 480.9 shows as 480.
    const auto written = std::to_chars(zoomText, zoomText + sizeof zoomText - 1, zoom,
                                       std::chars_format::fixed, 1);
    const std::string_view zoomPart(zoomText, static_cast<std::size_t>(written.ptr - zoomText));
    return std::to_string(static_cast<int>(selection.width())) + " x " +
           std::to_string(static_cast<int>(selection.height())) + "  \u00B7  " + std::string(zoomPart) + "x";
}

LabelPill BoxSelectionModel::labelPill(std::string text, Size textSize, Point at, Size bounds) {
    LabelPill label;
    label.text = std::move(text);
    label.anchor = at;
    const double width = textSize.width + 2.0 * pillPaddingX;
    const double height = textSize.height + 2.0 * pillPaddingY;
    double x = std::min(at.x - width / 2.0, bounds.width - width - pillEdgeMargin);
    double y = std::min(at.y - height / 2.0, bounds.height - height - pillEdgeMargin);
    // The lower limits are applied last, so a pill too large for the bounds keeps its left and
    // bottom margins and runs over the opposite edges.
    x = std::max(x, pillEdgeMargin);
    y = std::max(y, pillEdgeMargin);
    label.pill = Rect{x, y, width, height};
    label.textOrigin = Point{x + pillPaddingX, y + pillPaddingY};
    return label;
}

void BoxSelectionModel::requestDisplay() const {
    if (onNeedsDisplay) onNeedsDisplay();
}

// Flips y using the top edge of the selection. With the screen at (1920, 0) and a view 1080 high,
// a rectangle at (100, 200) sized 300 x 150 has its top at 350 and maps to (2020, 730), same size.
// Nothing is scaled, so view and global units must match.
Rect BoxSelectionModel::globalRectFromView(const Rect& viewRect) const {
    return Rect{screenGlobalFrame_.minX() + viewRect.minX(),
                screenGlobalFrame_.minY() + (bounds_.height - viewRect.maxY()), viewRect.width(),
                viewRect.height()};
}

}  // namespace vistrel

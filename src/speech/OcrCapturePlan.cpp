/*
 * Turns a point or a window frame in global desktop coordinates into a still-image set-up for one
 * display, and cuts the centre out of a stage frame already in memory. The set-ups share one path:
 * a region is intersected with the display's frame, shifted to display-local points and scaled to
 * pixels. They part ways when the intersection is empty: the cursor and window set-ups fall back
 * to the whole display, the value set-up gives none.
 */
#include "speech/OcrCapturePlan.hpp"

#include <algorithm>
#include <cstring>

namespace vistrel::OcrCapturePlan {

namespace {

// Where the clipped rectangle is empty, the whole display at one pixel per
// point: the still image is then the display as a person sees it.
CaptureStreamConfiguration wholeDisplay(const ShareableContent::Display& display) {
    CaptureStreamConfiguration configuration;
    configuration.sourceRect = Rect{0, 0, display.frame.width(), display.frame.height()};
    // The cast drops fractions, so a side shorter than one point would become 0 without the lower
    // bound of 1.
    configuration.pixelWidth = std::max(1, static_cast<int>(display.frame.width()));
    configuration.pixelHeight = std::max(1, static_cast<int>(display.frame.height()));
    configuration.showsCursor = false;
    return configuration;
}

CaptureStreamConfiguration clippedTo(const Rect& clipped, const ShareableContent::Display& display) {
    CaptureStreamConfiguration configuration;
    // Subtracting the display's origin makes the rectangle display-local: on a display whose frame
    // starts at x = 1920, a clipped left edge at 2000 becomes 80.
    configuration.sourceRect = Rect{clipped.minX() - display.frame.minX(), clipped.minY() - display.frame.minY(),
                                    clipped.width(), clipped.height()};
    // An unclipped cursor region of 380 x 140 points gives 760 x 280 pixels; one clipped to 100.3
    // points wide gives 200, not 201.
    configuration.pixelWidth = static_cast<int>(clipped.width() * kPixelsPerPoint);
    configuration.pixelHeight = static_cast<int>(clipped.height() * kPixelsPerPoint);
    configuration.showsCursor = false;
    return configuration;
}

}  // namespace

Rect cursorRegion(Point pointerGlobal) {
    return Rect{pointerGlobal.x - kCursorRegionWidth / 2, pointerGlobal.y - kCursorRegionHeight / 2, kCursorRegionWidth,
                kCursorRegionHeight};
}

CaptureStreamConfiguration cursorConfiguration(Point pointerGlobal, const ShareableContent::Display& display) {
    const std::optional<Rect> clipped = cursorRegion(pointerGlobal).intersection(display.frame);
    if (!clipped) return wholeDisplay(display);
    return clippedTo(*clipped, display);
}

std::optional<CaptureStreamConfiguration> valueConfiguration(Point pointGlobal,
                                                             const ShareableContent::Display& display) {
    const Rect region{pointGlobal.x - kValueRegionWidth / 2, pointGlobal.y - kValueRegionHeight / 2,
                      kValueRegionWidth, kValueRegionHeight};
    const std::optional<Rect> clipped = region.intersection(display.frame);
    if (!clipped) return std::nullopt;
    return clippedTo(*clipped, display);
}

CaptureStreamConfiguration windowConfiguration(const Rect& windowGlobal, const ShareableContent::Display& display) {
    const std::optional<Rect> clipped = windowGlobal.intersection(display.frame);
    if (!clipped) return wholeDisplay(display);
    CaptureStreamConfiguration configuration = clippedTo(*clipped, display);
    // Each side is clamped on its own while sourceRect keeps the whole clipped window, so the
    // proportions may differ: 1600 x 900 points give 3200 x 1800 pixels, clamped to 2800 x 1800.
    configuration.pixelWidth = std::clamp(configuration.pixelWidth, kWindowMinPixels, kWindowMaxPixelWidth);
    configuration.pixelHeight = std::clamp(configuration.pixelHeight, kWindowMinPixels, kWindowMaxPixelHeight);
    return configuration;
}

PixelRect stageCursorCrop(int frameWidth, int frameHeight) {
    const int width = std::min(frameWidth, kStageCropWidth);
    const int height = std::min(frameHeight, kStageCropHeight);
    // A 1280 x 720 frame gives the origin (320, 240); a 500 x 200 frame is taken whole, from (0,
    // 0).
    return PixelRect{(frameWidth - width) / 2, (frameHeight - height) / 2, width, height};
}

PixelBuffer cropStageFrameForCursor(const PixelBuffer& frame) {
    const PixelRect crop = stageCursorCrop(frame.width, frame.height);
    PixelBuffer out = PixelBuffer::make(crop.width, crop.height);
    for (int y = 0; y < crop.height; ++y) {
        // Row by row, because the crop's rows are shorter than the frame's when the frame is wider
        // than the crop. Offsets and lengths count 4 bytes per pixel.
        std::memcpy(out.row(y), frame.row(crop.y + y) + static_cast<std::size_t>(crop.x) * 4,
                    static_cast<std::size_t>(crop.width) * 4);
    }
    return out;
}

}  // namespace vistrel::OcrCapturePlan

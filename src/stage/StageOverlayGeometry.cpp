/*
 * Turns a view size, a pointer position or a screen frame into the rectangles of the overlays, by
 * arithmetic on the constants below alone. No state is kept, so each result depends only on its
 * arguments and calls may come in any order. Rectangles are origin plus size with y growing
 * upwards, so an offset from the top edge is subtracted from it.
 */
#include "stage/StageOverlayGeometry.hpp"

#include <algorithm>
#include <cstddef>

namespace vistrel::StageOverlayGeometry {

namespace {

constexpr double kBorderInset = 1.5;
constexpr double kRailHeight = 48.0;
constexpr double kHaloDiameter = 52.0;
constexpr double kCaptionSideMargin = 80.0;
constexpr double kCaptionMaxWidth = 960.0;
constexpr std::size_t kCaptionShortLimit = 75;
constexpr double kCaptionShortHeight = 52.0;
constexpr double kCaptionTallHeight = 92.0;
constexpr double kCaptionBottom = 28.0;
constexpr double kCaptionTextInsetX = 18.0;
constexpr double kCaptionTextInsetY = 8.0;
// Room for the row with its longest read-out ("Box 12.0x").
constexpr double kPillWidth = 312.0;
constexpr double kPillHeight = 34.0;
constexpr double kPillMargin = 14.0;
// The pill's origin is its lower edge, so its own height is added to the margin: 14 + 34 = 48
// below the top.
constexpr double kPillTopOffset = kPillMargin + kPillHeight;

std::size_t codePoints(std::string_view utf8) {
    // Every byte that is not a continuation byte starts a code point.
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

}  // namespace

Rect borderPath(Size view) {
    // The inset is taken twice from each side length, once for each of the two opposite edges.
    return {kBorderInset, kBorderInset, view.width - 2 * kBorderInset, view.height - 2 * kBorderInset};
}

Rect railFrame(Point pointer, double viewWidth) {
    return {0, pointer.y - kRailHeight / 2, viewWidth, kRailHeight};
}

Rect haloBounds(Point pointer) {
    return {pointer.x - kHaloDiameter / 2, pointer.y - kHaloDiameter / 2, kHaloDiameter, kHaloDiameter};
}

CaptionBanner captionBanner(double viewWidth, std::string_view utf8Text) {
    // A view 1000 wide gives a banner of 920 at x = 40; from 1040 upwards the width stays 960.
    const double width = std::min(viewWidth - kCaptionSideMargin, kCaptionMaxWidth);
    const double height = codePoints(utf8Text) > kCaptionShortLimit ? kCaptionTallHeight : kCaptionShortHeight;
    CaptionBanner banner;
    banner.bannerFrame = {(viewWidth - width) / 2, kCaptionBottom, width, height};
    banner.textFrame = {kCaptionTextInsetX, kCaptionTextInsetY, width - 2 * kCaptionTextInsetX,
                        height - 2 * kCaptionTextInsetY};
    return banner;
}

Rect cornerPillFrame(const Rect& screen) {
    return {screen.midX() - kPillWidth / 2.0, screen.maxY() - kPillTopOffset, kPillWidth, kPillHeight};
}

}  // namespace vistrel::StageOverlayGeometry

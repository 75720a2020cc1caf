/*
 * Turns the capture service's lists of displays and applications into the inputs of a capture
 * stream. A display is picked first, because both the content filter and the source rectangle are
 * built from it. The source rectangle then sets the stream's size in pixels. Nothing is remembered
 * between calls, so each result has to be handed on to the next step.
 */
#include "stage/StageCapturePlan.hpp"

#include <algorithm>
#include <cmath>

namespace vistrel::StageCapturePlan {

std::optional<ShareableContent::Display> chooseDisplay(const ShareableContent& content,
                                                       std::uint32_t displayID) {
    for (const auto& display : content.displays) {
        if (display.displayID == displayID) return display;
    }
    if (content.displays.empty()) return std::nullopt;
    return content.displays.front();
}

CaptureContentFilter makeContentFilter(const ShareableContent& content,
                                       const ShareableContent::Display& display, std::int32_t ownPID) {
    CaptureContentFilter filter;
    filter.display = display;
    for (const auto& app : content.applications) {
        if (app.pid == ownPID || app.applicationID == kCompanionApplicationID) {
            filter.excludedApplications.push_back(app);
        }
    }
    return filter;
}

Rect sourceRect(const Rect& captureRect, const ShareableContent::Display& display) {
    const Rect& frame = display.frame;
    // Subtracting the frame's origin makes the result display-local: a frame starting at x 1920
    // and a clip starting at x 2000 give x 80.
    if (const auto clipped = captureRect.intersection(frame)) {
        return {clipped->minX() - frame.minX(), clipped->minY() - frame.minY(), clipped->width(),
                clipped->height()};
    }
    return {0, 0, frame.width(), frame.height()};
}

int pixelExtent(double points, double backingScale, int lo, int hi) {
    // std::round rounds halves away from zero.
    const double rounded = std::round(points * backingScale);
    // The clamp runs on the double, so a huge product is cut to hi before the cast to int: 2000
    // points at scale 2 give 4000, then 3840 as a width.
    return static_cast<int>(std::clamp(rounded, static_cast<double>(lo), static_cast<double>(hi)));
}

CaptureStreamConfiguration makeStreamConfiguration(const Rect& source, double backingScale) {
    CaptureStreamConfiguration config;
    config.sourceRect = source;
    config.pixelWidth = pixelExtent(source.width(), backingScale, kMinPixels, kMaxPixelWidth);
    config.pixelHeight = pixelExtent(source.height(), backingScale, kMinPixels, kMaxPixelHeight);
    return config;
}

}  // namespace vistrel::StageCapturePlan

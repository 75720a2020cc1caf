#pragma once

#include <cstdint>
#include <vector>

#include "geometry/Rect.hpp"
#include "platform/ShareableContent.hpp"

namespace vistrel {

// What a capture stream records: one display, minus the windows of some
// applications (no window is excepted from the exclusion).
struct CaptureContentFilter {
    ShareableContent::Display display;
    std::vector<ShareableContent::Application> excludedApplications;
    // The window the capture is about, as the window list numbers it: once it
    // is closed or hidden the stream ends with an error. 0 for a capture of a
    // display or of a region, which no window's going ends.
    std::uint32_t followedWindow = 0;

    friend bool operator==(const CaptureContentFilter&, const CaptureContentFilter&) = default;
};

// How a capture stream delivers: the source rectangle (display-local points,
// origin at the display's top-left) scaled to fit a frame of the given pixel
// size, BGRA, without audio.
struct CaptureStreamConfiguration {
    Rect sourceRect;
    int pixelWidth = 64;
    int pixelHeight = 64;
    bool scalesToFit = true;
    bool showsCursor = false;
    bool capturesAudio = false;
    int queueDepth = 4;
    // Minimum frame interval as a fraction value / timescale seconds.
    std::int64_t minimumFrameIntervalValue = 1;
    std::int32_t minimumFrameIntervalTimescale = 60;
    bool bgra = true;

    friend bool operator==(const CaptureStreamConfiguration&, const CaptureStreamConfiguration&) = default;
};

}  // namespace vistrel

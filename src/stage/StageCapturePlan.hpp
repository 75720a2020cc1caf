#pragma once

#include <cstdint>
#include <optional>

#include "geometry/Rect.hpp"
#include "platform/CaptureStreamConfiguration.hpp"
#include "platform/ShareableContent.hpp"

namespace vistrel {

// How a stage session's capture stream is set up from what the capture
// service offers: which display, what to leave out, which part and how many
// pixels. Pure functions.
namespace StageCapturePlan {

// The application id of the companion overlay, whose windows stay visible and
// clickable above the stage and must not show a second time inside it.
inline constexpr const char* kCompanionApplicationID = "com.velkan.ambient";

inline constexpr int kMinPixels = 64;
inline constexpr int kMaxPixelWidth = 3840;
inline constexpr int kMaxPixelHeight = 2160;

// The display with the identifier, else the first one; none when the list is empty.
std::optional<ShareableContent::Display> chooseDisplay(const ShareableContent& content,
                                                       std::uint32_t displayID);

// The display minus Vistrel's own windows and the companion's.
CaptureContentFilter makeContentFilter(const ShareableContent& content,
                                       const ShareableContent::Display& display, std::int32_t ownPID);

// The capture rectangle clipped to the display, in display-local points; the
// whole display when they do not meet.
Rect sourceRect(const Rect& captureRect, const ShareableContent::Display& display);

// Points to pixels: rounded half away from zero, then clamped to lo...hi.
int pixelExtent(double points, double backingScale, int lo, int hi);

CaptureStreamConfiguration makeStreamConfiguration(const Rect& sourceRect, double backingScale);

}  // namespace StageCapturePlan
}  // namespace vistrel

#pragma once

#include <optional>

#include "platform/CaptureSurfaceFrame.hpp"
#include "platform/PixelBuffer.hpp"

namespace vistrel {

// The kind of sample a stream output receives; only screen samples are frames.
enum class CaptureOutputType { screen, audio };

// The state a captured sample reports. Only `complete` carries a new picture;
// the numbers are the platform's own.
enum class CaptureFrameStatus { complete = 0, idle = 1, blank = 2, suspended = 3, started = 4, stopped = 5 };

// One sample of a capture stream. The status may be missing (a sample without
// attachments), and so may the pixels.
//
// A stream that keeps its picture on the window system's side also gives the
// surface it keeps it in. A complete frame then comes without pixels while
// the surface's readers want none (see CaptureSurface::setPixelsWanted); it
// has pixels, a surface or both, never neither.
struct CaptureFrame {
    CaptureOutputType type = CaptureOutputType::screen;
    std::optional<CaptureFrameStatus> status;
    SharedPixelBuffer buffer;
    CaptureSurfaceFrame surface;
};

}  // namespace vistrel

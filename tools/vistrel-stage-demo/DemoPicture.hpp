#pragma once

#include "platform/PixelBuffer.hpp"

namespace vistrel::DemoPicture {

// A stand-in for a captured plug-in window: rows of small text-like strokes,
// a knob with a pointer and a scale, a row of faders and colour bars with a
// grey ramp. Deterministic, so runs can be compared.
PixelBuffer make(int width, int height);

}  // namespace vistrel::DemoPicture

#pragma once

#include "platform/PixelBuffer.hpp"
#include "platform/cpu/CpuArea.hpp"

namespace vistrel {

// Where the CPU canvas puts what it drew: a window on screen, or a test's
// memory. The canvas keeps its whole picture in `frame` and hands over the
// areas that changed since the last call.
class CpuFramePresenter {
public:
    virtual ~CpuFramePresenter() = default;
    // Render queue. Shows `area` of `frame` (BGRA, the canvas's pixel size;
    // the area lies inside it) at the same place on the surface. The first
    // call after a size change covers the whole frame. Must not keep `frame`
    // beyond the call.
    virtual void present(const PixelBuffer& frame, CpuArea area) = 0;
};

}  // namespace vistrel

#pragma once

#include "platform/PixelBuffer.hpp"
#include "platform/cpu/CpuRowRange.hpp"

namespace vistrel {

// Where the CPU canvas puts what it drew: a window on screen, or a test's
// memory. The canvas keeps its whole picture in `frame` and hands over the
// rows that changed since the last call.
class CpuFramePresenter {
public:
    virtual ~CpuFramePresenter() = default;
    // Render queue. Shows rows `rows` of `frame` (BGRA, the canvas's pixel
    // size) at the same rows of the surface. The first call after a size
    // change covers every row. Must not keep `frame` beyond the call.
    virtual void present(const PixelBuffer& frame, CpuRowRange rows) = 0;
};

}  // namespace vistrel

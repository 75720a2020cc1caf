#pragma once

#include "platform/cpu/CpuArea.hpp"
#include "platform/cpu/CpuSurface.hpp"

namespace vistrel {

// Where the CPU canvas puts what it drew: a window on screen, or a test's
// memory. The canvas keeps its whole picture between draws and hands over
// the areas that changed since the last call.
class CpuFramePresenter {
public:
    virtual ~CpuFramePresenter() = default;

    // Render queue. Memory of width x height pixels the canvas may keep its
    // picture in, which present() then shows without copying it; empty when
    // the presenter has none to offer (the canvas then keeps a picture of its
    // own). Waits until the server has read what the last present put, so
    // the canvas may write it. Valid until the next call or the presenter's
    // end; memory other than the last call's holds nothing drawn yet.
    virtual CpuSurface drawingSurface(int width, int height) {
        static_cast<void>(width);
        static_cast<void>(height);
        return {};
    }

    // Render queue. Shows `area` of `picture` (the canvas's pixel size; the
    // area lies inside it) at the same place on the surface. The first call
    // after a size change covers the whole picture. Must not keep `picture`
    // beyond the call.
    virtual void present(const CpuSurface& picture, CpuArea area) = 0;
};

}  // namespace vistrel

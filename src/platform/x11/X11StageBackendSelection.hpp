#pragma once

#include "stage/StageBackendChoice.hpp"

namespace vistrel::x11 {

// The drawer of this process's stage canvases, decided once: the variable
// VISTREL_STAGE_BACKEND, else what the OpenGL ES driver calls itself (a
// throwaway offscreen context is made to ask it). The choice is logged once
// with a "[Vistrel] " line.
class X11StageBackendSelection {
public:
    // Any thread; the first call probes and logs, later calls return the same.
    static const StageBackendChoice& choice();
};

}  // namespace vistrel::x11

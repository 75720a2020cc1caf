#pragma once

#include <memory>
#include <string>

#include <xcb/xcb.h>

#include "geometry/Point.hpp"
#include "platform/cpu/CpuStageCanvasBackend.hpp"
#include "x11/X11DrawnCursor.hpp"
#include "x11/X11GlCanvasBackend.hpp"

namespace vistrel::x11 {

// The CPU-drawn stage canvas on an X window: the executor's picture goes to
// the window through X11ShmPresenter on the render queue's own connection,
// and the drawn cursor is painted into it at its place on the window. It
// keeps the OpenGL canvas's presentation rules: paced presents, none when
// nothing changed, the caption's text from the same font renderer, and the
// same present statistics.
class X11CpuCanvasBackend {
public:
    struct Options {
        std::string displayName;
        xcb_window_t window = XCB_WINDOW_NONE;
        // The window's top-left corner in root pixels: the drawn cursor's
        // position is given in root pixels.
        Point windowRootOrigin;
        // The stage's drawn cursor; null on other panels. Must outlive the backend.
        const X11DrawnCursor* drawnCursor = nullptr;
        PresentPacing pacing = PresentPacing::sixtyHertz;
    };

    // Absent when the window cannot be presented to (see X11ShmPresenter::open).
    static std::shared_ptr<CpuStageCanvasBackend> create(const Options& options);
};

}  // namespace vistrel::x11

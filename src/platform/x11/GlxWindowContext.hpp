#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <xcb/xcb.h>

#include "platform/gl/GlResult.hpp"
#include "platform/gl/GlWindowContext.hpp"

struct _XDisplay;

namespace vistrel::x11 {

class XlibErrorCatcher;

// An OpenGL ES 3.0 context made through GLX, drawing into one X window, on
// an Xlib display of its own (GLX needs Xlib; the display is closed with the
// owner, so it must be private to it). The stage draws through EGL; this one
// exists for GLX_EXT_texture_from_pixmap, the way to bind a pixmap where the
// EGL of the driver cannot (Mesa's software EGL on X11 has no pixmap images).
//
// X errors of the display go to its XlibErrorCatcher, never to the process's
// handler. Move-only through its unique_ptr; see GlWindowContext for threads.
class GlxWindowContext final : public GlWindowContext {
public:
    struct Target {
        std::string displayName;                 // empty: the DISPLAY variable
        xcb_window_t window = XCB_WINDOW_NONE;
        std::uint32_t visualId = 0;              // the window's visual: the configuration must match it
    };

    // A context current on the calling thread, or why none could be had.
    static GlResult<std::unique_ptr<GlxWindowContext>> create(const Target& target);
    ~GlxWindowContext() override;
    GlxWindowContext(const GlxWindowContext&) = delete;
    GlxWindowContext& operator=(const GlxWindowContext&) = delete;

    GlStatus makeCurrent() const override;
    void release() const override;
    GlStatus swapBuffers() const override;
    bool isCurrent() const override;

    _XDisplay* display() const;
    int screen() const;
    // Whether the display's GLX names the extension.
    bool hasExtension(const char* name) const;
    XlibErrorCatcher& errors() const;

private:
    struct Native;
    explicit GlxWindowContext(std::unique_ptr<Native> native);

    std::unique_ptr<Native> native_;
};

}  // namespace vistrel::x11

#pragma once

#include <EGL/egl.h>

#include <string>

#include "platform/gl/GlResult.hpp"

namespace vistrel {

// Move-only owner of an OpenGL ES 3.0 context that draws offscreen. It
// prefers Mesa's surfaceless platform, which needs no window system at all,
// and falls back to the default display with a 1x1 pbuffer. The EGL display
// it initialises stays initialised for the life of the process (it is shared
// with every other context on it). The context may be used on one thread at a time; every user
// calls makeCurrent() before its GL calls, so it can move between threads.
class EglContext {
public:
    // An owner of nothing; makeCurrent() on it fails.
    EglContext() = default;
    ~EglContext();

    EglContext(const EglContext&) = delete;
    EglContext& operator=(const EglContext&) = delete;
    EglContext(EglContext&& other) noexcept;
    EglContext& operator=(EglContext&& other) noexcept;

    // A fresh context, or why none could be had on this machine.
    static GlResult<EglContext> create();

    // Binds the context to the calling thread.
    GlStatus makeCurrent() const;

    bool isValid() const { return context_ != EGL_NO_CONTEXT; }

    // How the context was obtained: the platform and the surface it uses.
    const std::string& description() const { return description_; }

private:
    void release();

    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    EGLSurface surface_ = EGL_NO_SURFACE;  // only when surfaceless contexts are not offered
    std::string description_;
};

}  // namespace vistrel

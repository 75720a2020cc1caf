#pragma once

#include <EGL/egl.h>

#include <cstdint>
#include <string>

#include "platform/gl/GlResult.hpp"
#include "platform/gl/GlWindowContext.hpp"

namespace vistrel {

// Move-only owner of an OpenGL ES 3.0 context drawing into one native
// window, on an EGL display of its own native connection: the display is
// terminated with the owner, which is why the connection must be private to
// it. The context may move between threads: makeCurrent() binds it to the
// calling thread and release() unbinds it again, so another thread (or the
// destructor) can take it.
class EglWindowContext final : public GlWindowContext {
public:
    struct Target {
        EGLenum platform = 0;                 // e.g. EGL_PLATFORM_XCB_EXT
        void* nativeDisplay = nullptr;        // the private connection
        void* nativeWindow = nullptr;         // points at the window's id, as the platform wants it
        std::uint32_t nativeVisualId = 0;     // the window's visual: the config must match it
    };

    EglWindowContext() = default;
    ~EglWindowContext() override;
    EglWindowContext(const EglWindowContext&) = delete;
    EglWindowContext& operator=(const EglWindowContext&) = delete;
    EglWindowContext(EglWindowContext&& other) noexcept;
    EglWindowContext& operator=(EglWindowContext&& other) noexcept;

    // A context current on the calling thread, or why none could be had.
    static GlResult<EglWindowContext> create(const Target& target);

    GlStatus makeCurrent() const override;
    // Unbinds the context from the calling thread, if it is bound there.
    void release() const override;
    // Shows what was drawn. Does not wait for a vertical blank.
    GlStatus swapBuffers() const override;

    bool isValid() const { return context_ != EGL_NO_CONTEXT; }
    bool isCurrent() const override { return isValid() && eglGetCurrentContext() == context_; }
    // The display the context lives on, for images made from its native pixmaps.
    EGLDisplay display() const { return display_; }

private:
    void destroy();

    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    EGLSurface surface_ = EGL_NO_SURFACE;
};

}  // namespace vistrel

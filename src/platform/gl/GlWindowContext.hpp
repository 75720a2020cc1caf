#pragma once

#include "platform/gl/GlResult.hpp"

namespace vistrel {

// An OpenGL ES 3 context drawing into one native window, whichever window
// system interface made it (EGL, or GLX where only GLX can bind pixmaps).
// The context may move between threads: makeCurrent() binds it to the
// calling thread and release() unbinds it again, so another thread (or the
// destructor) can take it. One thread at a time.
class GlWindowContext {
public:
    virtual ~GlWindowContext() = default;

    virtual GlStatus makeCurrent() const = 0;
    // Unbinds the context from the calling thread, if it is bound there.
    virtual void release() const = 0;
    // Shows what was drawn. Does not wait for a vertical blank.
    virtual GlStatus swapBuffers() const = 0;
    virtual bool isCurrent() const = 0;
};

}  // namespace vistrel

/*
 * Sets up an OpenG ES 3.0 context that draws into an existing native window and presents it with
 * swapBuffers(). create() opens the window's display, picks the configuration whose visual matches
 * the window, makes context and surface, and leaves the context current on the calling thread. The
 * owner being built holds each handle as soon as it exists, so an early return cleans up through
 * destroy(). To hand the context to another thread, call release() on the old thread and then
 * makeCurrent() on the new one.
 */
#include "platform/gl/EglWindowContext.hpp"

#include <EGL/eglext.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace vistrel {

namespace {

// Reading the error also clears it, so this has to follow the failing call directly. In create()
// the text is built before the local owner is destroyed, so the EGL calls in destroy() cannot
// replace the code.
std::string eglErrorText(const char* what) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(eglGetError()));
    return std::string(what) + " failed (EGL error " + code + ")";
}

// Each window context terminates its own display when it goes, and the
// last termination would unload the driver with its process-lifetime caches
// still allocated: leak checkers then see blocks of an unknown module. One
// surfaceless display, initialised once and never terminated, keeps the
// driver resident for the life of the process, as the offscreen renderer
// already does.
void keepDriverResident() {
    // The first caller does the work, concurrent callers wait for it, and later calls return at
    // once. An early return inside still counts as done and is not retried. Failure is ignored
    // because the window context can be created without this display.
    static std::once_flag once;
    std::call_once(once, [] {
        const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        if (extensions == nullptr || std::strstr(extensions, "EGL_MESA_platform_surfaceless") == nullptr) return;
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay == nullptr) return;
        EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display != EGL_NO_DISPLAY) eglInitialize(display, nullptr, nullptr);
    });
}

}  // namespace

GlResult<EglWindowContext> EglWindowContext::create(const Target& target) {
    keepDriverResident();
    // Both entry points come from an extension, so they are looked up at run time and checked
    // before use.
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    auto createWindowSurface = reinterpret_cast<PFNEGLCREATEPLATFORMWINDOWSURFACEEXTPROC>(
        eglGetProcAddress("eglCreatePlatformWindowSurfaceEXT"));
    if (getPlatformDisplay == nullptr || createWindowSurface == nullptr) {
        return GlError{"EGL offers no platform displays (EGL_EXT_platform_base)"};
    }

    EglWindowContext owner;
    owner.display_ = getPlatformDisplay(target.platform, target.nativeDisplay, nullptr);
    if (owner.display_ == EGL_NO_DISPLAY) return GlError{eglErrorText("eglGetPlatformDisplayEXT")};
    if (eglInitialize(owner.display_, nullptr, nullptr) != EGL_TRUE) {
        // With the display cleared, destroy() returns at its first line and does not call
        // eglTerminate() on a display that never initialised.
        owner.display_ = EGL_NO_DISPLAY;  // nothing to terminate
        return GlError{eglErrorText("eglInitialize")};
    }
    if (eglBindAPI(EGL_OPENGL_ES_API) != EGL_TRUE) return GlError{eglErrorText("eglBindAPI(OpenGL ES)")};

    // The visual is missing from this list because eglChooseConfig() ignores EGL_NATIVE_VISUAL_ID;
    // the loop below compares it instead.
    const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT,
                             EGL_RED_SIZE,     8,              EGL_GREEN_SIZE,      8,
                             EGL_BLUE_SIZE,    8,              EGL_NONE};
    EGLint count = 0;
    // The first call, without an array, just counts the matches, and the second fills an array of
    // that size. If there are none, the array stays empty and the search ends in the error below.
    eglChooseConfig(owner.display_, wanted, nullptr, 0, &count);
    std::vector<EGLConfig> configs(static_cast<std::size_t>(count > 0 ? count : 0));
    if (count > 0) eglChooseConfig(owner.display_, wanted, configs.data(), count, &count);
    EGLConfig chosen = nullptr;
    for (EGLConfig config : configs) {
        EGLint visual = 0;
        eglGetConfigAttrib(owner.display_, config, EGL_NATIVE_VISUAL_ID, &visual);
        // EGL returns the visual as a signed integer while the window's id is unsigned, hence the
        // cast. The first match wins.
        if (static_cast<std::uint32_t>(visual) == target.nativeVisualId) {
            chosen = config;
            break;
        }
    }
    if (chosen == nullptr) return GlError{"no OpenGL ES 3 window configuration matches the window's visual"};

    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    owner.context_ = eglCreateContext(owner.display_, chosen, EGL_NO_CONTEXT, contextAttributes);
    if (owner.context_ == EGL_NO_CONTEXT) return GlError{eglErrorText("eglCreateContext(OpenGL ES 3.0)")};
    owner.surface_ = createWindowSurface(owner.display_, chosen, target.nativeWindow, nullptr);
    if (owner.surface_ == EGL_NO_SURFACE) return GlError{eglErrorText("eglCreatePlatformWindowSurfaceEXT")};
    // Must come before eglSwapInterval(), which acts on the surface current on the calling thread.
    if (auto current = owner.makeCurrent(); !current) return current.error();
    // Pacing is the canvas's own; a driver that blocks on vertical blank
    // would only add latency on top of it.
    eglSwapInterval(owner.display_, 0);
    return owner;
}

EglWindowContext::~EglWindowContext() { destroy(); }

// Taking the handles empties the source, so its destructor does not terminate the display now in
// use here.
EglWindowContext::EglWindowContext(EglWindowContext&& other) noexcept
    : display_(std::exchange(other.display_, EGL_NO_DISPLAY)),
      context_(std::exchange(other.context_, EGL_NO_CONTEXT)),
      surface_(std::exchange(other.surface_, EGL_NO_SURFACE)) {}

EglWindowContext& EglWindowContext::operator=(EglWindowContext&& other) noexcept {
    if (this != &other) {
        destroy();
        display_ = std::exchange(other.display_, EGL_NO_DISPLAY);
        context_ = std::exchange(other.context_, EGL_NO_CONTEXT);
        surface_ = std::exchange(other.surface_, EGL_NO_SURFACE);
    }
    return *this;
}

GlStatus EglWindowContext::makeCurrent() const {
    // A window surface is required here; the context is not bound without one.
    if (!isValid() || surface_ == EGL_NO_SURFACE) return GlError{"no EGL window context"};
    if (isCurrent()) return GlDone{};
    if (eglMakeCurrent(display_, surface_, surface_, context_) != EGL_TRUE) {
        return GlError{eglErrorText("eglMakeCurrent")};
    }
    return GlDone{};
}

// Destroys nothing, and has no effect on a thread where the context is not current.
void EglWindowContext::release() const {
    if (isCurrent()) eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

// Does not bind the context itself: makeCurrent() must have succeeded on this thread first, since
// EGL expects the surface to be current there.
GlStatus EglWindowContext::swapBuffers() const {
    if (eglSwapBuffers(display_, surface_) != EGL_TRUE) return GlError{eglErrorText("eglSwapBuffers")};
    return GlDone{};
}

// Runs from the inside out: unbind, surface, context, then the display they belong to. The cleared
// handles make a repeated call return at the first line. A context bound on another thread has to
// be released there beforehand, because release() affects the calling thread alone.
void EglWindowContext::destroy() {
    if (display_ == EGL_NO_DISPLAY) return;
    release();
    if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
    if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
    // The display belongs to this owner's private connection alone.
    eglTerminate(display_);
    display_ = EGL_NO_DISPLAY;
    context_ = EGL_NO_CONTEXT;
    surface_ = EGL_NO_SURFACE;
}

}  // namespace vistrel

/*
 * Builds an offscreen OpenGL ES 3.0 context by trying two displays in turn and keeping the first
 * on which every EGL step succeeds. create() hands each display to tryDisplay(), which records its
 * handles in an Attempt and returns an empty string on success or the reason for failure. On
 * success the handles move into an EglContext, whose destructor frees them; on failure
 * Attempt::abandon() frees them and the reason joins the final error. Context and surface are
 * freed, but the display is left initialised.
 */
#include "platform/gl/EglContext.hpp"

#include <EGL/eglext.h>

#include <cstdio>
#include <utility>

#include "platform/gl/GlExtensionList.hpp"

namespace vistrel {

namespace {

// EGL keeps one display object per native display for the whole process,
// shared by every context on it, and eglTerminate would end it for all of
// them, the on-screen canvas's included. So a display, once initialised, is
// kept until the process ends, as the driver behind it is. That also keeps
// the driver loaded while leak checkers look at its caches, so its
// allocations are still attributed to it.
std::string eglErrorText(const char* what) {
    // Ten characters and the terminator are the longest this can need, for "0x" and eight hex
    // digits. eglGetError() also clears the error it returns, so this must run once, straight
    // after the failing call and before any clean-up through EGL.
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(eglGetError()));
    return std::string(what) + " failed (EGL error " + code + ")";
}

EGLDisplay surfacelessDisplay() {
    // Client extensions are queried without a display. EGL may answer null here, which
    // listsExtension() treats as an empty list, so the candidate is passed over.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!listsExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) return EGL_NO_DISPLAY;
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr) return EGL_NO_DISPLAY;
    return getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}

// What one attempt on one display produced; a failed attempt frees it.
struct Attempt {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;

    // Unbinds before destroying, because EGL puts off the destruction of a context or surface that
    // is still current. The display is not terminated, and the final reset makes a second call
    // harmless.
    void abandon() {
        if (context != EGL_NO_CONTEXT && eglGetCurrentContext() == context) {
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
        if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
        if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
        *this = {};
    }
};

// Fills `attempt` step by step, so after a failure it holds just what had been made by then and
// the caller must abandon it. An empty result means the context is current on this thread.
std::string tryDisplay(EGLDisplay display, Attempt& attempt) {
    if (display == EGL_NO_DISPLAY) return "no display";
    attempt.display = display;
    if (eglInitialize(display, nullptr, nullptr) != EGL_TRUE) return eglErrorText("eglInitialize");
    if (eglBindAPI(EGL_OPENGL_ES_API) != EGL_TRUE) return eglErrorText("eglBindAPI(OpenGL ES)");

    // Pbuffer support is requested even though a surfaceless context may not need it, since one
    // configuration serves both cases. The channel sizes are minimums, and the first match in
    // EGL's own sort order is taken.
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE,
                                       EGL_PBUFFER_BIT,     EGL_RED_SIZE,       8,
                                       EGL_GREEN_SIZE,      8,                  EGL_BLUE_SIZE,
                                       8,                   EGL_ALPHA_SIZE,     8,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    // EGL reports success even when nothing matches, so the count has to be checked as well.
    if (eglChooseConfig(display, configAttributes, &config, 1, &configCount) != EGL_TRUE || configCount < 1) {
        return "no OpenGL ES 3 configuration with pbuffers";
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    attempt.context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (attempt.context == EGL_NO_CONTEXT) return eglErrorText("eglCreateContext(OpenGL ES 3.0)");

    // Drawing goes to framebuffer objects, so the context needs a surface
    // only where the driver insists on one.
    if (!listsExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context")) {
        const EGLint pbufferAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        attempt.surface = eglCreatePbufferSurface(display, config, pbufferAttributes);
        if (attempt.surface == EGL_NO_SURFACE) return eglErrorText("eglCreatePbufferSurface");
    }
    // In the surfaceless case both surfaces are EGL_NO_SURFACE, which EGL_KHR_surfaceless_context
    // permits.
    if (eglMakeCurrent(display, attempt.surface, attempt.surface, attempt.context) != EGL_TRUE) {
        return eglErrorText("eglMakeCurrent");
    }
    return {};
}

}  // namespace

GlResult<EglContext> EglContext::create() {
    struct Candidate {
        const char* name;
        EGLDisplay (*open)();
    };
    // Order is preference. Each entry holds a function rather than a display, so the default
    // display is not opened if the surfaceless one works.
    const Candidate candidates[] = {
        {"surfaceless platform", &surfacelessDisplay},
        {"default display", [] { return eglGetDisplay(EGL_DEFAULT_DISPLAY); }},
    };
    std::string reasons;
    for (const auto& candidate : candidates) {
        Attempt attempt;
        const std::string failure = tryDisplay(candidate.open(), attempt);
        if (failure.empty()) {
            EglContext owner;
            owner.display_ = attempt.display;
            owner.context_ = attempt.context;
            owner.surface_ = attempt.surface;
            owner.description_ = std::string(candidate.name) +
                                 (attempt.surface == EGL_NO_SURFACE ? ", surfaceless context" : ", 1x1 pbuffer");
            // The handles are moved into the result, and the emptied local then has nothing to
            // release.
            return owner;
        }
        // The failure text already holds its EGL error code, so these calls cannot overwrite it.
        // Reasons accumulate as, for example, "surfaceless platform: no display; default display:
        // eglInitialize failed (EGL error 0x3001)".
        attempt.abandon();
        if (!reasons.empty()) reasons += "; ";
        reasons += std::string(candidate.name) + ": " + failure;
    }
    return GlError{"no OpenGL ES 3.0 context through EGL (" + reasons + ")"};
}

EglContext::~EglContext() { release(); }

EglContext::EglContext(EglContext&& other) noexcept
    : display_(std::exchange(other.display_, EGL_NO_DISPLAY)),
      context_(std::exchange(other.context_, EGL_NO_CONTEXT)),
      surface_(std::exchange(other.surface_, EGL_NO_SURFACE)),
      description_(std::move(other.description_)) {}

EglContext& EglContext::operator=(EglContext&& other) noexcept {
    if (this != &other) {
        // The old context goes first, or its handles would be overwritten and leaked.
        release();
        display_ = std::exchange(other.display_, EGL_NO_DISPLAY);
        context_ = std::exchange(other.context_, EGL_NO_CONTEXT);
        surface_ = std::exchange(other.surface_, EGL_NO_SURFACE);
        description_ = std::move(other.description_);
    }
    return *this;
}

GlStatus EglContext::makeCurrent() const {
    if (!isValid()) return GlError{"no EGL context"};
    // Skips the rebind when this thread already has the context, which keeps a call before every
    // batch of GL work cheap.
    if (eglGetCurrentContext() == context_) return GlDone{};
    if (eglMakeCurrent(display_, surface_, surface_, context_) != EGL_TRUE) {
        return GlError{eglErrorText("eglMakeCurrent")};
    }
    return GlDone{};
}

// Does nothing for an empty or moved-from owner. The unbinding reaches the calling thread alone: a
// context still current on another thread is destroyed by EGL once it is unbound there.
void EglContext::release() {
    if (display_ == EGL_NO_DISPLAY) return;
    if (eglGetCurrentContext() == context_) {
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
    if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
    display_ = EGL_NO_DISPLAY;
    context_ = EGL_NO_CONTEXT;
    surface_ = EGL_NO_SURFACE;
}

}  // namespace vistrel

/*
 * Opens its own Xlib connection and builds an OpenGL ES 3.0 context on an existing window through
 * GLX. create acquires the display, error catcher, context and GLX window in that order, each
 * stored in Native at once, so returning early at any step frees just what was made so far. The
 * same error catcher is lent to the pixmap textures through errors(), so an error left untaken by
 * one user surfaces at the next. makeCurrent must succeed before GL calls are made.
 */
#include "x11/GlxWindowContext.hpp"

#include <X11/Xlib.h>
#include <GL/glx.h>
#include <GL/glxext.h>

#include <utility>
#include <vector>

#include "platform/gl/GlExtensionList.hpp"
#include "x11/XlibErrorCatcher.hpp"

namespace vistrel::x11 {

namespace {

template <typename Function>
Function entryPoint(const char* name) {
    return reinterpret_cast<Function>(glXGetProcAddress(reinterpret_cast<const GLubyte*>(name)));
}

std::string errorText(const char* what, std::uint8_t code) {
    return std::string(what) + " failed (X error " + std::to_string(code) + ")";
}

}  // namespace

// Everything the context owns, freed in reverse order of making.
struct GlxWindowContext::Native {
    Display* display = nullptr;
    std::unique_ptr<XlibErrorCatcher> errors;
    GLXContext context = nullptr;
    GLXWindow window = 0;
    std::string extensions;

    ~Native() {
        if (display == nullptr) return;
        // A context that is still current would only be marked for deletion, so it is detached
        // first. This sees the calling thread's current context alone.
        if (context != nullptr && glXGetCurrentContext() == context) {
            glXMakeContextCurrent(display, None, None, nullptr);
        }
        if (window != 0) glXDestroyWindow(display, window);
        if (context != nullptr) glXDestroyContext(display, context);
        // Errors of the teardown (the window already gone) are nobody's concern.
        if (errors) errors->syncAndTakeError();
        // The catcher was built on this display, so it has to go before the connection closes.
        errors.reset();
        XCloseDisplay(display);
    }
};

GlResult<std::unique_ptr<GlxWindowContext>> GlxWindowContext::create(const Target& target) {
    auto native = std::make_unique<Native>();
    // A null name makes Xlib use the DISPLAY environment variable.
    native->display = XOpenDisplay(target.displayName.empty() ? nullptr : target.displayName.c_str());
    if (native->display == nullptr) return GlError{"GLX: no connection to the display"};
    // Installed before the first GLX request, so that errors are recorded instead of reaching
    // Xlib's default handler, which ends the process.
    native->errors = std::make_unique<XlibErrorCatcher>(native->display);
    Display* display = native->display;
    const int screen = DefaultScreen(display);

    int major = 0;
    int minor = 0;
    // Configurations, GLX windows and glXMakeContextCurrent came with 1.3: 1.2 is turned away,
    // while 1.3 and 2.0 pass.
    if (!glXQueryVersion(display, &major, &minor) || major < 1 || (major == 1 && minor < 3)) {
        return GlError{"the display has no GLX 1.3"};
    }
    const char* extensions = glXQueryExtensionsString(display, screen);
    // The string belongs to the library, so a copy is kept for hasExtension; a null answer becomes
    // an empty list.
    native->extensions = extensions != nullptr ? extensions : "";
    if (!listsExtension(extensions, "GLX_ARB_create_context") ||
        !listsExtension(extensions, "GLX_EXT_create_context_es2_profile")) {
        return GlError{"GLX cannot make OpenGL ES contexts here (no GLX_EXT_create_context_es2_profile)"};
    }

    const int wanted[] = {GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_RED_SIZE,   8,
                          GLX_GREEN_SIZE,    8,              GLX_BLUE_SIZE,   8,            GLX_DOUBLEBUFFER, True,
                          None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, screen, wanted, &count);
    GLXFBConfig chosen = nullptr;
    for (int i = 0; i < count && chosen == nullptr; ++i) {
        int visual = 0;
        // The window already exists with a fixed visual, and glXCreateWindow refuses a
        // configuration whose visual differs, so there is no nearest match to fall back on.
        if (glXGetFBConfigAttrib(display, configs[i], GLX_VISUAL_ID, &visual) == Success &&
            static_cast<std::uint32_t>(visual) == target.visualId) {
            chosen = configs[i];
        }
    }
    if (configs != nullptr) XFree(configs);
    if (chosen == nullptr) return GlError{"no GLX window configuration matches the window's visual"};

    auto createContext = entryPoint<PFNGLXCREATECONTEXTATTRIBSARBPROC>("glXCreateContextAttribsARB");
    // glXGetProcAddress may return a non-null pointer for a function the driver lacks, so the
    // extension check above is the real test and this one just avoids a null call.
    if (createContext == nullptr) return GlError{"GLX offers no glXCreateContextAttribsARB"};
    const int contextAttributes[] = {GLX_CONTEXT_MAJOR_VERSION_ARB, 3, GLX_CONTEXT_MINOR_VERSION_ARB, 0,
                                     GLX_CONTEXT_PROFILE_MASK_ARB, GLX_CONTEXT_ES2_PROFILE_BIT_EXT, None};
    native->context = createContext(display, chosen, nullptr, True, contextAttributes);
    // The round trip brings back a refusal sent as an X error. A null context without one is
    // reported as X error 0.
    if (const std::uint8_t code = native->errors->syncAndTakeError(); code != 0 || native->context == nullptr) {
        return GlError{errorText("glXCreateContextAttribsARB(OpenGL ES 3.0)", code)};
    }
    native->window = glXCreateWindow(display, chosen, target.window, nullptr);
    if (const std::uint8_t code = native->errors->syncAndTakeError(); code != 0 || native->window == 0) {
        return GlError{errorText("glXCreateWindow", code)};
    }
    // From here native is empty and the resources belong to owner, so the lines below go through
    // owner->native_.
    std::unique_ptr<GlxWindowContext> owner(new GlxWindowContext(std::move(native)));
    // Has to come before the swap interval is set, because the MESA call acts on the current
    // context and takes no drawable.
    if (auto current = owner->makeCurrent(); !current) return current.error();
    // Pacing is the canvas's own; a driver that blocks on vertical blank
    // would only add latency on top of it.
    if (owner->hasExtension("GLX_EXT_swap_control")) {
        if (auto setInterval = entryPoint<PFNGLXSWAPINTERVALEXTPROC>("glXSwapIntervalEXT")) {
            setInterval(display, owner->native_->window, 0);
        }
    } else if (owner->hasExtension("GLX_MESA_swap_control")) {
        if (auto setInterval = entryPoint<PFNGLXSWAPINTERVALMESAPROC>("glXSwapIntervalMESA")) setInterval(0);
    }
    // Failing to set the interval is not fatal; emptying the catcher keeps such an error from
    // being blamed on the first swap or pixmap bind.
    owner->native_->errors->syncAndTakeError();
    return owner;
}

GlxWindowContext::GlxWindowContext(std::unique_ptr<Native> native) : native_(std::move(native)) {}

GlxWindowContext::~GlxWindowContext() = default;

GlStatus GlxWindowContext::makeCurrent() const {
    // Skips the switch when nothing would change, since making a context current also flushes the
    // previous one.
    if (isCurrent()) return GlDone{};
    if (!glXMakeContextCurrent(native_->display, native_->window, native_->window, native_->context)) {
        return GlError{"glXMakeContextCurrent failed"};
    }
    return GlDone{};
}

void GlxWindowContext::release() const {
    // Leaves another context alone if that one is current on this thread.
    if (isCurrent()) glXMakeContextCurrent(native_->display, None, None, nullptr);
}

GlStatus GlxWindowContext::swapBuffers() const {
    glXSwapBuffers(native_->display, native_->window);
    // A window that went (the stage closing) shows as an error here, not as an exit.
    if (const std::uint8_t code = native_->errors->takeError(); code != 0) {
        return GlError{errorText("glXSwapBuffers", code)};
    }
    return GlDone{};
}

bool GlxWindowContext::isCurrent() const {
    return native_->context != nullptr && glXGetCurrentContext() == native_->context;
}

_XDisplay* GlxWindowContext::display() const { return native_->display; }

int GlxWindowContext::screen() const { return DefaultScreen(native_->display); }

bool GlxWindowContext::hasExtension(const char* name) const {
    // Searches the list saved at creation, so asking costs no request to the server.
    return listsExtension(native_->extensions.c_str(), name);
}

XlibErrorCatcher& GlxWindowContext::errors() const { return *native_->errors; }

}  // namespace vistrel::x11

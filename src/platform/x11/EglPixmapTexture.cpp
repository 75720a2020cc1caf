/*
 * Turns an X pixmap into a GL texture by way of an EGL image, and owns both. bind looks up the
 * extension functions, creates the image, then attaches it to a new texture; rebind attaches the
 * same image again. Ownership moves with the object, and destroy releases whatever it still holds,
 * which also covers early returns and moved-from objects.
 */
#include "x11/EglPixmapTexture.hpp"

#include <EGL/eglext.h>
#include <GLES2/gl2ext.h>

#include <cstdint>
#include <cstdio>
#include <utility>

#include "platform/gl/GlCheck.hpp"
#include "platform/gl/GlStageSampling.hpp"

namespace vistrel::x11 {

namespace {

struct EntryPoints {
    PFNEGLCREATEIMAGEKHRPROC createImage = nullptr;
    PFNEGLDESTROYIMAGEKHRPROC destroyImage = nullptr;
    PFNGLEGLIMAGETARGETTEXTURE2DOESPROC targetTexture = nullptr;
};

// Looked up once, on first use, and shared by all textures. eglGetProcAddress may return a pointer
// even for a function the driver lacks, so the null checks in bind don't replace a check of the
// extension lists.
const EntryPoints& entryPoints() {
    static const EntryPoints points = [] {
        EntryPoints p;
        p.createImage = reinterpret_cast<PFNEGLCREATEIMAGEKHRPROC>(eglGetProcAddress("eglCreateImageKHR"));
        p.destroyImage = reinterpret_cast<PFNEGLDESTROYIMAGEKHRPROC>(eglGetProcAddress("eglDestroyImageKHR"));
        p.targetTexture = reinterpret_cast<PFNGLEGLIMAGETARGETTEXTURE2DOESPROC>(
            eglGetProcAddress("glEGLImageTargetTexture2DOES"));
        return p;
    }();
    return points;
}

// eglGetError also resets the error, so this has to run straight after the failed call. A failed
// allocation, for example, reads 0x3003.
std::string eglErrorText(const char* what) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(eglGetError()));
    return std::string(what) + " failed (EGL error " + code + ")";
}

}  // namespace

GlResult<EglPixmapTexture> EglPixmapTexture::bind(EGLDisplay display, xcb_pixmap_t pixmap) {
    const EntryPoints& points = entryPoints();
    if (points.createImage == nullptr || points.destroyImage == nullptr || points.targetTexture == nullptr) {
        return GlError{"EGL offers no pixmap images here"};
    }
    // Filled in step by step, so that a failure after the image is made lets the destructor free
    // it.
    EglPixmapTexture texture;
    texture.display_ = display;
    // Asks for the pixmap's contents to be kept; without it EGL may leave them undefined.
    const EGLint attributes[] = {EGL_IMAGE_PRESERVED_KHR, EGL_TRUE, EGL_NONE};
    // On the X11 platforms the client buffer of a native pixmap is its XID.
    EGLImageKHR image = points.createImage(display, EGL_NO_CONTEXT, EGL_NATIVE_PIXMAP_KHR,
                                           reinterpret_cast<EGLClientBuffer>(static_cast<std::uintptr_t>(pixmap)),
                                           attributes);
    if (image == EGL_NO_IMAGE_KHR) return GlError{eglErrorText("eglCreateImageKHR(EGL_NATIVE_PIXMAP_KHR)")};
    texture.image_ = image;
    texture.texture_ = GlTexture::create();
    glBindTexture(GL_TEXTURE_2D, texture.texture_.get());
    applyStageSampling();
    points.targetTexture(GL_TEXTURE_2D, image);
    if (auto status = GlCheck::status("making a texture of a pixmap's image"); !status) return status.error();
    return texture;
}

EglPixmapTexture::~EglPixmapTexture() { destroy(); }

// The source is left without image or display, so its destructor frees nothing of what moved.
EglPixmapTexture::EglPixmapTexture(EglPixmapTexture&& other) noexcept
    : display_(std::exchange(other.display_, EGL_NO_DISPLAY)),
      image_(std::exchange(other.image_, nullptr)),
      texture_(std::move(other.texture_)) {}

EglPixmapTexture& EglPixmapTexture::operator=(EglPixmapTexture&& other) noexcept {
    if (this != &other) {
        // Frees the image held so far, which the assignments below would otherwise leak.
        destroy();
        display_ = std::exchange(other.display_, EGL_NO_DISPLAY);
        image_ = std::exchange(other.image_, nullptr);
        texture_ = std::move(other.texture_);
    }
    return *this;
}

GlStatus EglPixmapTexture::rebind() {
    // Holds for an object that was moved from or abandoned.
    if (image_ == nullptr) return GlError{"no pixmap image to bind"};
    // The texture already shares the pixmap's memory; naming the image again
    // lets a driver that keeps a private copy refresh it.
    glBindTexture(GL_TEXTURE_2D, texture_.get());
    entryPoints().targetTexture(GL_TEXTURE_2D, static_cast<GLeglImageOES>(image_));
    return GlCheck::status("making a texture of a pixmap's image again");
}

void EglPixmapTexture::abandon() {
    // The image belongs to the display, which outlives contexts: it is
    // still freed; only the texture name went with the context.
    texture_.abandon();
    destroy();
}

// Clearing both handles keeps a second call from freeing the image twice, which matters after
// abandon: the destructor runs this again.
void EglPixmapTexture::destroy() {
    texture_.reset();
    if (image_ != nullptr && display_ != EGL_NO_DISPLAY) entryPoints().destroyImage(display_, image_);
    image_ = nullptr;
    display_ = EGL_NO_DISPLAY;
}

}  // namespace vistrel::x11

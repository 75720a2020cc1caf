#pragma once

#include <GLES3/gl3.h>

#include <utility>

namespace vistrel {

// Move-only owner of one GL object name. The context that created the name
// must be current on the calling thread when the owner is destroyed or
// reset; the renderers that hold these make their context current first.
template <typename Kind>
class GlObject {
public:
    GlObject() = default;
    explicit GlObject(GLuint name) : name_(name) {}
    ~GlObject() { reset(); }

    GlObject(const GlObject&) = delete;
    GlObject& operator=(const GlObject&) = delete;
    GlObject(GlObject&& other) noexcept : name_(std::exchange(other.name_, 0)) {}
    GlObject& operator=(GlObject&& other) noexcept {
        if (this != &other) {
            reset();
            name_ = std::exchange(other.name_, 0);
        }
        return *this;
    }

    static GlObject create() { return GlObject(Kind::generate()); }

    GLuint get() const { return name_; }
    explicit operator bool() const { return name_ != 0; }

    // Forgets the name without deleting it: for when its context cannot be
    // made current, and the name goes away with the context itself.
    void abandon() { name_ = 0; }

    void reset() {
        if (name_ != 0) Kind::destroy(name_);
        name_ = 0;
    }

private:
    GLuint name_ = 0;
};

struct GlTextureKind {
    static GLuint generate() {
        GLuint n = 0;
        glGenTextures(1, &n);
        return n;
    }
    static void destroy(GLuint n) { glDeleteTextures(1, &n); }
};

struct GlFramebufferKind {
    static GLuint generate() {
        GLuint n = 0;
        glGenFramebuffers(1, &n);
        return n;
    }
    static void destroy(GLuint n) { glDeleteFramebuffers(1, &n); }
};

struct GlRenderbufferKind {
    static GLuint generate() {
        GLuint n = 0;
        glGenRenderbuffers(1, &n);
        return n;
    }
    static void destroy(GLuint n) { glDeleteRenderbuffers(1, &n); }
};

struct GlBufferKind {
    static GLuint generate() {
        GLuint n = 0;
        glGenBuffers(1, &n);
        return n;
    }
    static void destroy(GLuint n) { glDeleteBuffers(1, &n); }
};

struct GlProgramKind {
    static GLuint generate() { return glCreateProgram(); }
    static void destroy(GLuint n) { glDeleteProgram(n); }
};

template <GLenum Stage>
struct GlShaderKind {
    static GLuint generate() { return glCreateShader(Stage); }
    static void destroy(GLuint n) { glDeleteShader(n); }
};

using GlTexture = GlObject<GlTextureKind>;
using GlFramebuffer = GlObject<GlFramebufferKind>;
using GlRenderbuffer = GlObject<GlRenderbufferKind>;
using GlBuffer = GlObject<GlBufferKind>;
using GlProgram = GlObject<GlProgramKind>;
using GlVertexShader = GlObject<GlShaderKind<GL_VERTEX_SHADER>>;
using GlFragmentShader = GlObject<GlShaderKind<GL_FRAGMENT_SHADER>>;

}  // namespace vistrel

/*
 * Turns GL error flags into GlStatus values and reads single integer parameters, on whatever
 * context is current.
 */
#pragma once

#include <GLES3/gl3.h>

#include <cstdio>
#include <string>

#include "platform/gl/GlResult.hpp"

namespace vistrel::GlCheck {

inline std::string errorText(const char* what, GLenum code) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%04X", static_cast<unsigned>(code));
    return std::string(what) + " failed (GL error " + hex + ")";
}

// Drains GL's error flags; the first one names the failure.
inline GlStatus status(const char* what) {
    const GLenum first = glGetError();
    if (first == GL_NO_ERROR) return GlDone{};
    // The limit keeps the loop finite if glGetError() never reports GL_NO_ERROR.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    return GlError{errorText(what, first)};
}

inline GLint intParameter(GLenum name) {
    // Stays 0 if GL rejects the name.
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

}  // namespace vistrel::GlCheck

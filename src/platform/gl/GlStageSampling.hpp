#pragma once

#include <GLES3/gl3.h>

namespace vistrel {

// How the stage program samples its frame texture, whether uploaded or bound
// from a pixmap: bilinear, clamped to the edge, one level. Applies to the
// texture bound to GL_TEXTURE_2D; needs a current context.
inline void applyStageSampling() {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
}

}  // namespace vistrel

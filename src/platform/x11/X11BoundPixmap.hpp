#pragma once

#include <GLES3/gl3.h>

namespace vistrel::x11 {

// A pixmap as a texture: the name to sample, and which way its rows run.
// The texture shows the pixmap's colours as they are (no byte swizzle), with
// linear filtering and clamp-to-edge.
struct X11BoundPixmap {
    GLuint texture = 0;
    // Texture row 0 is the pixmap's bottom row, as some GLX configurations
    // bind them; otherwise it is the top row, as uploaded frames have it.
    bool rowsBottomUp = false;
};

}  // namespace vistrel::x11

/*
 * Holds the stage's two GLSL ES 3.00 shaders as string views over literals. The vertex shader
 * spans the canvas and hands screenUV to the fragment shader, which paints the letter-box or
 * samples the frame, sharpens it and recolours it, in that order. StageReference.cpp repeats the
 * same arithmetic, so a changed constant or step here has to change there too. GLSL ES 3.00
 * requires #version on the very first line, so the literals start right after the opening
 * parenthesis. The header's extern declarations give these const objects external linkage.
 */
#include "stage/StageProgram.hpp"

namespace vistrel::StageProgram {

// highp throughout: every value is a 32-bit float, as in the CPU reference,
// and on software rasterisers mediump turns out slower, not faster.
const std::string_view stageVertex = R"GLSL(#version 300 es
precision highp float;

out vec2 screenUV;

// Two triangles covering the clip space; no vertex buffer is bound.
const vec2 kCorners[6] = vec2[6](
    vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(-1.0, 1.0),
    vec2(-1.0, 1.0), vec2(1.0, -1.0), vec2(1.0, 1.0));

void main() {
    vec2 p = kCorners[gl_VertexID];
    gl_Position = vec4(p.x, p.y, 0.0, 1.0);
    // Top-left origin, y down: clip-space y = +1 is the canvas's top edge.
    screenUV = vec2(p.x * 0.5 + 0.5, 0.5 - p.y * 0.5);
}
)GLSL";

// The 0.0001 floors matter because edges count as inside: with a zero-width destination, a
// fragment exactly on it still reaches the division. Sharpening grows with scale: at 2.0 the
// amount is (2.0 - 1.35) * 0.14 = 0.091, and the cap of 0.30 is reached near 3.5. The filter index
// travels as a float, so 0.5 is added before truncation; 1.9999 still selects 2. An index without
// a branch leaves the colours as they are, and the output alpha is 1 on either path.
const std::string_view stageFragment = R"GLSL(#version 300 es
precision highp float;
precision highp int;

// Same members, same order as the C++ StageUniforms; std140 puts them at
// offsets 0, 16, 32 and 40, 48 bytes in all.
layout(std140) uniform StageUniformBlock {
    vec4 uvRect;          // visible source in texture coordinates (x, y, w, h)
    vec4 dstRect;         // destination in canvas coordinates (x, y, w, h)
    vec2 texSize;         // source texture size in pixels
    vec2 scaleAndFilter;  // x: screen points per source point; y: filter index
};

// Linear filtering, clamp-to-edge, no mipmaps: set on the texture by the
// renderer, which also presents the BGRA bytes to this program as RGBA.
uniform highp sampler2D stageTexture;

in vec2 screenUV;
out vec4 fragColor;

const vec4 kLetterBox = vec4(0.03, 0.04, 0.07, 1.0);
const vec3 kLuma = vec3(0.30, 0.59, 0.11);

float stretchContrast(float lum) {
    return clamp((lum - 0.5) * 1.35 + 0.5, 0.0, 1.0);
}

void main() {
    float sx = screenUV.x;
    float sy = screenUV.y;
    // Edges count as inside, and the letter-box returns before any texture read.
    if (sx < dstRect.x || sx > dstRect.x + dstRect.z ||
        sy < dstRect.y || sy > dstRect.y + dstRect.w) {
        fragColor = kLetterBox;
        return;
    }

    float localX = (sx - dstRect.x) / max(0.0001, dstRect.z);
    float localY = (sy - dstRect.y) / max(0.0001, dstRect.w);
    vec2 uv = vec2(uvRect.x + localX * uvRect.z, uvRect.y + localY * uvRect.w);
    vec4 col = texture(stageTexture, uv);

    // Unsharp mask so magnified labels, knobs and fonts stay crisp. Its
    // neighbours sit three quarters of a source pixel away.
    float scale = scaleAndFilter.x;
    if (scale > 1.35 && texSize.x > 1.0 && texSize.y > 1.0) {
        vec2 tapStep = vec2(0.75 / texSize.x, 0.75 / texSize.y);
        vec3 blur = 0.25 * (texture(stageTexture, uv + vec2(tapStep.x, 0.0)).rgb +
                            texture(stageTexture, uv - vec2(tapStep.x, 0.0)).rgb +
                            texture(stageTexture, uv + vec2(0.0, tapStep.y)).rgb +
                            texture(stageTexture, uv - vec2(0.0, tapStep.y)).rgb);
        float amount = clamp((scale - 1.35) * 0.14, 0.0, 0.30);
        col.rgb = clamp(col.rgb + (col.rgb - blur) * amount, 0.0, 1.0);
    }

    // The filter works on the sharpened, still unfiltered colours.
    int filterIndex = int(scaleAndFilter.y + 0.5);
    vec3 rgb = col.rgb;
    if (filterIndex == 1) {
        rgb = vec3(1.0) - rgb;
    } else if (filterIndex == 2) {
        float lum = stretchContrast(dot(vec3(1.0) - rgb, kLuma));
        rgb = vec3(lum, lum * 0.92, 0.0);
    } else if (filterIndex == 3) {
        float lum = dot(vec3(1.0) - rgb, kLuma);
        rgb = vec3(lum, lum * 0.60, 0.0);
    } else if (filterIndex == 4) {
        float lum = stretchContrast(dot(rgb, kLuma));
        rgb = vec3(lum);
    }
    fragColor = vec4(rgb, 1.0);
}
)GLSL";

}  // namespace vistrel::StageProgram

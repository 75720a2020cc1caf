/*
 * Holds the two shader texts that draw the stage. The vertex text makes its positions from the
 * vertex number and hands an interpolated canvas position to the fragment text, which answers with
 * the letter-box colour outside the destination or else maps the position into the source, samples
 * it in one of three ways and recolours it. The uniform block and the texture are the only inputs
 * from outside. StageReference does the same arithmetic on the CPU, so a constant, a comparison or
 * a tie rule changed here has to change there too.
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

// The version directive follows the opening parenthesis directly because GLSL ES 3.00 accepts it
// only on the first line. The smooth branch relies on the texture's filter and wrap settings;
// texelFetch ignores both, so the other two branches clamp their texel indices themselves.
// Sharpening starts above a scale of 1.35: a scale of 3 gives (3 - 1.35) * 0.14 = 0.231, and the
// amount stops at 0.30 from about 3.5. Edge steepness is half the scale, 1 up to a scale of 2 and
// 8 from 16 on. Equal diagonal distances take the else branch. The output alpha is 1 on every
// path.
const std::string_view stageFragment = R"GLSL(#version 300 es
precision highp float;
precision highp int;

// Same members, same order as the C++ StageUniforms; std140 puts them at
// offsets 0, 16, 32, 40 and 48, 64 bytes in all.
layout(std140) uniform StageUniformBlock {
    vec4 uvRect;          // visible source in texture coordinates (x, y, w, h)
    vec4 dstRect;         // destination in canvas coordinates (x, y, w, h)
    vec2 texSize;         // source texture size in pixels
    vec2 scaleAndFilter;  // x: screen points per source point; y: filter index
    vec4 scaling;         // x: 0 smooth, 1 pixels, 2 edges; y, z, w: zero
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

// Pixels: the texel under the point, counted from the visible origin rounded
// to a whole texel, so a fractional scale keeps one pattern of block sizes
// until the view has moved by a whole source pixel.
int nearestTexel(float origin, float extent, float local, int size) {
    float sizeF = float(size);
    float first = floor(origin * sizeF + 0.5);
    float t = clamp(first + local * (extent * sizeF), 0.0, sizeF - 1.0);
    return int(floor(t));
}

// One axis of an edge cell: its two texels (one at the clamped border) and
// how far the point lies towards the second, between texel centres.
void cellAxis(float coord, int size, out int lo, out int hi, out float f) {
    float t = clamp(coord * float(size) - 0.5, -1.0, float(size));
    float base = floor(t);
    int i = int(base);
    lo = clamp(i, 0, size - 1);
    hi = clamp(i + 1, 0, size - 1);
    f = lo == hi ? 0.0 : t - base;
}

int byteDistance(vec3 a, vec3 b) {
    ivec3 d = abs(ivec3(round(a * 255.0)) - ivec3(round(b * 255.0)));
    return d.x + d.y + d.z;
}

// Edges: the 2x2 cell is cut into two triangles along the diagonal whose
// corners differ less, the colour is linear inside the triangle holding the
// point, and then it is stretched about the middle of the cell's range and
// clamped to it, so a step between source pixels stays about two output
// pixels wide, along the stroke's own direction.
vec3 edgeSample(vec2 uv, float steepness) {
    ivec2 size = textureSize(stageTexture, 0);
    int x0, x1, y0, y1;
    float fx, fy;
    cellAxis(uv.x, size.x, x0, x1, fx);
    cellAxis(uv.y, size.y, y0, y1, fy);
    vec3 p00 = texelFetch(stageTexture, ivec2(x0, y0), 0).rgb;
    vec3 p10 = texelFetch(stageTexture, ivec2(x1, y0), 0).rgb;
    vec3 p01 = texelFetch(stageTexture, ivec2(x0, y1), 0).rgb;
    vec3 p11 = texelFetch(stageTexture, ivec2(x1, y1), 0).rgb;
    vec4 w;
    if (byteDistance(p00, p11) < byteDistance(p10, p01)) {
        w = fx >= fy ? vec4(1.0 - fx, fx - fy, 0.0, fy) : vec4(1.0 - fy, 0.0, fy - fx, fx);
    } else {
        w = fx + fy <= 1.0 ? vec4(1.0 - fx - fy, fx, fy, 0.0) : vec4(0.0, 1.0 - fy, 1.0 - fx, fx + fy - 1.0);
    }
    vec3 v = w.x * p00 + w.y * p10 + w.z * p01 + w.w * p11;
    vec3 lo = min(min(p00, p10), min(p01, p11));
    vec3 hi = max(max(p00, p10), max(p01, p11));
    vec3 mid = 0.5 * (lo + hi);
    return clamp(mid + (v - mid) * steepness, lo, hi);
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
    float scale = scaleAndFilter.x;
    float scalingShifted = scaling.x + 0.5;
    int scalingIndex = scalingShifted >= 1.0 && scalingShifted < 3.0 ? int(scalingShifted) : 0;
    vec4 col;
    if (scalingIndex == 1) {
        ivec2 size = textureSize(stageTexture, 0);
        ivec2 texel = ivec2(nearestTexel(uvRect.x, uvRect.z, localX, size.x),
                            nearestTexel(uvRect.y, uvRect.w, localY, size.y));
        col = texelFetch(stageTexture, texel, 0);
    } else if (scalingIndex == 2) {
        col = vec4(edgeSample(uv, clamp(0.5 * scale, 1.0, 8.0)), 1.0);
    } else {
        col = texture(stageTexture, uv);

        // Unsharp mask so magnified labels, knobs and fonts stay crisp. Its
        // neighbours sit three quarters of a source pixel away.
        if (scale > 1.35 && texSize.x > 1.0 && texSize.y > 1.0) {
            vec2 tapStep = vec2(0.75 / texSize.x, 0.75 / texSize.y);
            vec3 blur = 0.25 * (texture(stageTexture, uv + vec2(tapStep.x, 0.0)).rgb +
                                texture(stageTexture, uv - vec2(tapStep.x, 0.0)).rgb +
                                texture(stageTexture, uv + vec2(0.0, tapStep.y)).rgb +
                                texture(stageTexture, uv - vec2(0.0, tapStep.y)).rgb);
            float amount = clamp((scale - 1.35) * 0.14, 0.0, 0.30);
            col.rgb = clamp(col.rgb + (col.rgb - blur) * amount, 0.0, 1.0);
        }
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

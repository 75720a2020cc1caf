#pragma once

#include <string_view>

namespace vistrel::StageProgram {

// The stage program as GLSL ES 3.00 text, compiled at run time by the GL
// backend. Both stages are `main()` in GLSL; the constants carry the names the
// two entry points have everywhere else in the system.
//
// Vertex stage: no vertex buffer. Six vertices (two triangles, drawn as one
// triangle list) come from gl_VertexID and cover the clip space; it passes on
// `screenUV`, (0, 0) at the top-left of the canvas and (1, 1) at its
// bottom-right, the same orientation as top-left coordinates.
extern const std::string_view stageVertex;

// Fragment stage: letter-box, cut-out, then by the scaling either the
// bilinear sample with the unsharp mask above a scale of 1.35 (smooth), the
// nearest texel (pixels) or the triangulated, steepened cell (edges); then
// the contrast filter. Reads the uniform block below and the sampler.
extern const std::string_view stageFragment;

// The uniform block whose std140 layout is exactly StageUniforms (64 bytes),
// so the struct's bytes are uploaded as they stand.
inline constexpr std::string_view uniformBlockName = "StageUniformBlock";
inline constexpr int uniformBlockBinding = 0;

// The captured frame, bound to texture unit 0.
inline constexpr std::string_view textureSamplerName = "stageTexture";
inline constexpr int textureUnit = 0;

// One triangle list of six vertices is the whole draw.
inline constexpr int vertexCount = 6;

}  // namespace vistrel::StageProgram

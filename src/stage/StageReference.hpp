#pragma once

#include "platform/PixelBuffer.hpp"
#include "stage/StageReferenceColor.hpp"
#include "stage/StageUniforms.hpp"

// The stage program computed on the CPU, step for step and in 32-bit floats,
// so tests can hold the GPU's pixels against it and check the program's
// numbers without a GPU. It samples the way GL does: bilinear between texel
// centres, clamp-to-edge, no mipmaps.
namespace vistrel::StageReference {

// The unsharp-mask strength for a scale, before the scale threshold is
// applied: grows 0.14 per unit of scale above 1.35, capped at 0.30.
float sharpeningAmount(float scale);

// Whether the unsharp mask runs at all: only when magnifying past 1.35 and
// the texture is more than one pixel in each direction.
bool sharpeningApplies(const StageUniforms& uniforms);

// The filter number the program acts on: the nearest integer to the
// uniform's value. Values that select no filter (negative, 5 or more, not a
// number) come back as 0, which leaves colours unchanged.
int selectedFilter(float filterValue);

// The scaling the program draws with: the nearest integer to the uniform's
// value, 1 pixels and 2 edges. Anything else (0, negative, 3 or more, not a
// number) is 0, the smooth scaling.
int selectedScaling(float scalingValue);

// How steeply the edge scaling ramps between the colours of a cell: half the
// scale, within [1, 8], so that a step between two source pixels spans about
// two output pixels, sharp, yet with enough of a ramp that anti-aliased text
// keeps its stroke weights. 1 (no steepening) up to twice the actual size.
float edgeSteepness(float scale);

// The texel the pixel scaling shows along one axis for a point `local` of the
// way across the destination (0..1): counted from the visible origin rounded
// to a whole texel, so the pattern of block sizes at a fractional scale only
// changes when the view moves by whole source pixels. Within [0, size).
int nearestTexel(float origin, float extent, float local, int size);

// The four corners of a cell split into two triangles along the diagonal
// whose corners differ less (summed over red, green and blue bytes); true for
// the top-left to bottom-right one. Ties split along the other diagonal,
// where both give the same colours for edges along an axis.
bool splitsAlongMainDiagonal(const StageReferenceColor& topLeft, const StageReferenceColor& topRight,
                             const StageReferenceColor& bottomLeft, const StageReferenceColor& bottomRight);

// The edge scaling's colour at texture coordinates (u, v): linear within
// the triangle of the 2x2 cell that holds the point, then stretched about the
// middle of the cell's range by `steepness` and clamped to that range, so
// that strokes keep a narrow edge with no blur and no overshoot.
StageReferenceColor sampleEdges(const PixelBuffer& image, float u, float v, float steepness);

// The contrast filter applied to one colour; alpha comes out as 1.
StageReferenceColor applyFilter(StageReferenceColor colour, int filter);

// A linear, clamp-to-edge sample of a BGRA image at texture coordinates
// (u, v), origin top-left. An empty image, or one whose byte vector is too
// short for its size, samples as opaque black, as an incomplete texture does
// in GL.
StageReferenceColor sampleBilinear(const PixelBuffer& image, float u, float v);

// The program's colour for the canvas point (sx, sy) in 0..1 coordinates.
StageReferenceColor shadeFragment(const PixelBuffer& source, const StageUniforms& uniforms, float sx,
                                  float sy);

// The whole canvas of width x height pixels, as BGRA bytes. Pixel (x, y) is
// shaded at its centre ((x + 0.5) / width, (y + 0.5) / height). Returns an
// empty buffer for a non-positive size.
PixelBuffer render(const PixelBuffer& source, const StageUniforms& uniforms, int width, int height);

}  // namespace vistrel::StageReference

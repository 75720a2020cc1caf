/*
 * Computes on the CPU the picture that the fragment text in StageProgram draws. render walks the
 * output pixels and asks shadeFragment for each colour; that function rejects points outside the
 * destination, maps the rest into the source, picks a sampler by the scaling value and passes the
 * result through applyFilter. The samplers share axisTaps, texel and the size check in
 * holdsItsPixels. Colours are floats from 0 to 1 until render turns them into bytes, and no state
 * survives between calls. The constants and tie rules have to stay equal to those in the shader.
 */
#include "stage/StageReference.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace vistrel::StageReference {

namespace {

constexpr StageReferenceColor kLetterBox{0.03f, 0.04f, 0.07f, 1.0f};
constexpr float kSharpenThreshold = 1.35f;
// Lower bound for the divisor, so that a destination of zero width or height does not divide by
// zero.
constexpr float kMinDstSide = 0.0001f;

float dotLuma(float r, float g, float b) { return r * 0.30f + g * 0.59f + b * 0.11f; }

float stretchContrast(float lum) { return std::clamp((lum - 0.5f) * 1.35f + 0.5f, 0.0f, 1.0f); }

// Texel coordinate along one axis: GL puts texel centres at (i + 0.5) / size.
// Anything beyond the texture is equivalent to one texel past its edge under
// clamp-to-edge, which also keeps infinities and NaN away from the integer
// conversion.
struct AxisTaps {
    int lo = 0;
    int hi = 0;
    float weightHi = 0.0f;
};

// With size 4, coord 0.5 gives t = 1.5: texels 1 and 2, weight 0.5. Coord 0 gives t = -0.5 and
// base -1, so both indices clamp to texel 0 and the weight no longer matters. The size must be at
// least 1, or the clamp bounds would be reversed.
AxisTaps axisTaps(float coord, int size) {
    float t = coord * static_cast<float>(size) - 0.5f;
    // Written as a negated comparison so that NaN, which fails every ordering test, also lands on
    // -1 before the cast to int.
    if (!(t > -1.0f)) t = -1.0f;
    if (!(t < static_cast<float>(size))) t = static_cast<float>(size);
    const float base = std::floor(t);
    const int i = static_cast<int>(base);
    return {std::clamp(i, 0, size - 1), std::clamp(i + 1, 0, size - 1), t - base};
}

// Bytes are stored blue, green, red, alpha, hence the reversed indices. There is no bounds check:
// callers pass indices already clamped to the image, after holdsItsPixels has accepted it.
StageReferenceColor texel(const PixelBuffer& image, int x, int y) {
    const std::uint8_t* p = image.row(y) + static_cast<std::size_t>(x) * 4;
    return {p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f, p[3] / 255.0f};
}

bool holdsItsPixels(const PixelBuffer& image) {
    if (image.isEmpty() || image.bytesPerRow < image.width * 4) return false;
    // The last row needs only its pixels and not the full stride: 10 x 3 pixels with 64 bytes per
    // row need 64 * 2 + 40 = 168 bytes. The factors are widened before multiplying so the product
    // is not formed in int.
    const auto needed = static_cast<std::size_t>(image.bytesPerRow) * static_cast<std::size_t>(image.height - 1) +
                        static_cast<std::size_t>(image.width) * 4;
    return image.bgra.size() >= needed;
}

float lerp(float a, float b, float t) { return a + (b - a) * t; }

StageReferenceColor lerp(const StageReferenceColor& a, const StageReferenceColor& b, float t) {
    return {lerp(a.r, b.r, t), lerp(a.g, b.g, t), lerp(a.b, b.b, t), lerp(a.a, b.a, t)};
}

// Clamping comes first so the rounded value fits 0 to 255; 0.5 becomes 127.5 and rounds away from
// zero to 128.
std::uint8_t toByte(float v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// Adds back a share of the difference between the colour and the mean of its four neighbours, so
// flat areas stay as they are. The steps divide by the texture size, which is why shadeFragment
// asks sharpeningApplies first. Alpha passes through unchanged.
StageReferenceColor unsharpMask(const PixelBuffer& source, const StageUniforms& uniforms, float u, float v,
                                StageReferenceColor col) {
    const float stepX = 0.75f / uniforms.texSize[0];
    const float stepY = 0.75f / uniforms.texSize[1];
    const StageReferenceColor taps[4] = {
        sampleBilinear(source, u + stepX, v), sampleBilinear(source, u - stepX, v),
        sampleBilinear(source, u, v + stepY), sampleBilinear(source, u, v - stepY)};
    const float blurR = 0.25f * (taps[0].r + taps[1].r + taps[2].r + taps[3].r);
    const float blurG = 0.25f * (taps[0].g + taps[1].g + taps[2].g + taps[3].g);
    const float blurB = 0.25f * (taps[0].b + taps[1].b + taps[2].b + taps[3].b);
    const float amount = sharpeningAmount(uniforms.scaleAndFilter[0]);
    col.r = std::clamp(col.r + (col.r - blurR) * amount, 0.0f, 1.0f);
    col.g = std::clamp(col.g + (col.g - blurG) * amount, 0.0f, 1.0f);
    col.b = std::clamp(col.b + (col.b - blurB) * amount, 0.0f, 1.0f);
    return col;
}

int byteOf(float v) { return static_cast<int>(std::lround(v * 255.0f)); }

// Distances are summed over whole byte values, so the choice of diagonal compares integers and
// does not hinge on float rounding.
int byteDistance(const StageReferenceColor& a, const StageReferenceColor& b) {
    return std::abs(byteOf(a.r) - byteOf(b.r)) + std::abs(byteOf(a.g) - byteOf(b.g)) +
           std::abs(byteOf(a.b) - byteOf(b.b));
}

// One axis of an edge-scaling cell: both texels (the same one at the clamped
// border) and how far the point lies towards the second.
struct CellAxis {
    int lo = 0;
    int hi = 0;
    float f = 0.0f;
};

CellAxis cellAxis(float coord, int size) {
    const AxisTaps taps = axisTaps(coord, size);
    return {taps.lo, taps.hi, taps.lo == taps.hi ? 0.0f : taps.weightHi};
}

// The barycentric weights of the corners (top-left, top-right, bottom-left,
// bottom-right) at (fx, fy) in the triangle that holds it.
std::array<float, 4> triangleWeights(bool mainDiagonal, float fx, float fy) {
    // The corner outside the triangle gets weight 0 and the others sum to 1. At (0.75, 0.5) the
    // main diagonal gives 0.25, 0.25, 0, 0.5; the other diagonal gives 0, 0.5, 0.25, 0.25.
    if (mainDiagonal) {
        if (fx >= fy) return {1.0f - fx, fx - fy, 0.0f, fy};
        return {1.0f - fy, 0.0f, fy - fx, fx};
    }
    if (fx + fy <= 1.0f) return {1.0f - fx - fy, fx, fy, 0.0f};
    return {0.0f, 1.0f - fy, 1.0f - fx, fx + fy - 1.0f};
}

// Between 0 and 1 with steepness 4, 0.6 moves to 0.9 and 0.7 would reach 1.3, so it is held at 1.
// A cell of one colour has lo equal to hi and returns that colour.
float steepen(float v, float lo, float hi, float steepness) {
    const float mid = 0.5f * (lo + hi);
    return std::clamp(mid + (v - mid) * steepness, lo, hi);
}

// Takes the position within the destination instead of the finished texture coordinate, because
// nearestTexel rounds the visible origin separately from the offset.
StageReferenceColor samplePixels(const PixelBuffer& image, const StageUniforms& uniforms, float localX,
                                 float localY) {
    if (!holdsItsPixels(image)) return {0.0f, 0.0f, 0.0f, 1.0f};
    const auto& uv = uniforms.uvRect;
    return texel(image, nearestTexel(uv[0], uv[2], localX, image.width),
                 nearestTexel(uv[1], uv[3], localY, image.height));
}

}  // namespace

// Rounds to the nearest index: 1.0 becomes 1.5 and gives 1, while 2.5 becomes 3.0 and falls back
// to 0. NaN fails the range test and also gives 0, before any cast.
int selectedScaling(float scalingValue) {
    const float shifted = scalingValue + 0.5f;
    if (!(shifted >= 1.0f && shifted < 3.0f)) return 0;
    return static_cast<int>(shifted);
}

// A scale of 6 gives 3. Scales up to 2, and NaN, give 1, which leaves the interpolated colour
// unstretched.
float edgeSteepness(float scale) {
    const float steepness = 0.5f * scale;
    if (!(steepness > 1.0f)) return 1.0f;
    return std::min(steepness, 8.0f);
}

int nearestTexel(float origin, float extent, float local, int size) {
    const float sizeF = static_cast<float>(size);
    const float first = std::floor(origin * sizeF + 0.5f);
    float t = first + local * (extent * sizeF);
    if (!(t > 0.0f)) t = 0.0f;
    if (t > sizeF - 1.0f) t = sizeF - 1.0f;
    return static_cast<int>(std::floor(t));
}

// A tie returns false and so selects the other diagonal, as the strict comparison in the shader
// does.
bool splitsAlongMainDiagonal(const StageReferenceColor& topLeft, const StageReferenceColor& topRight,
                             const StageReferenceColor& bottomLeft, const StageReferenceColor& bottomRight) {
    return byteDistance(topLeft, bottomRight) < byteDistance(topRight, bottomLeft);
}

// One diagonal is chosen per cell from all three colours, and the weights are shared by the
// channels. The stretch and its limits are then worked out for each channel from its own four
// corner values.
StageReferenceColor sampleEdges(const PixelBuffer& image, float u, float v, float steepness) {
    if (!holdsItsPixels(image)) return {0.0f, 0.0f, 0.0f, 1.0f};
    const CellAxis x = cellAxis(u, image.width);
    const CellAxis y = cellAxis(v, image.height);
    const StageReferenceColor corner[4] = {texel(image, x.lo, y.lo), texel(image, x.hi, y.lo),
                                           texel(image, x.lo, y.hi), texel(image, x.hi, y.hi)};
    const auto w = triangleWeights(splitsAlongMainDiagonal(corner[0], corner[1], corner[2], corner[3]), x.f, y.f);
    const auto channel = [&](float StageReferenceColor::*c) {
        const float value =
            w[0] * (corner[0].*c) + w[1] * (corner[1].*c) + w[2] * (corner[2].*c) + w[3] * (corner[3].*c);
        const float lo = std::min({corner[0].*c, corner[1].*c, corner[2].*c, corner[3].*c});
        const float hi = std::max({corner[0].*c, corner[1].*c, corner[2].*c, corner[3].*c});
        return steepen(value, lo, hi, steepness);
    };
    return {channel(&StageReferenceColor::r), channel(&StageReferenceColor::g), channel(&StageReferenceColor::b),
            1.0f};
}

float sharpeningAmount(float scale) { return std::clamp((scale - kSharpenThreshold) * 0.14f, 0.0f, 0.30f); }

bool sharpeningApplies(const StageUniforms& uniforms) {
    return uniforms.scaleAndFilter[0] > kSharpenThreshold && uniforms.texSize[0] > 1.0f &&
           uniforms.texSize[1] > 1.0f;
}

// Valid results are 1 to 4: 4.4 becomes 4.9 and gives 4, while 4.5 becomes 5.0 and gives 0, the
// unfiltered colour.
int selectedFilter(float filterValue) {
    // The program truncates value + 0.5 towards zero. Checking the range in
    // float first gives the same answer for every value the program can act
    // on, without an out-of-range float-to-int conversion.
    const float shifted = filterValue + 0.5f;
    if (!(shifted >= 1.0f && shifted < 5.0f)) return 0;
    return static_cast<int>(shifted);
}

// Every case sets alpha to 1, whatever the source held. Filters 2 and 3 take the brightness of the
// inverted colour, so white turns black; black turns into (1, 0.92, 0) with filter 2 and (1, 0.60,
// 0) with filter 3.
StageReferenceColor applyFilter(StageReferenceColor c, int filter) {
    switch (filter) {
        case 1:
            return {1.0f - c.r, 1.0f - c.g, 1.0f - c.b, 1.0f};
        case 2: {
            const float lum = stretchContrast(dotLuma(1.0f - c.r, 1.0f - c.g, 1.0f - c.b));
            return {lum, lum * 0.92f, 0.0f, 1.0f};
        }
        case 3: {
            const float lum = dotLuma(1.0f - c.r, 1.0f - c.g, 1.0f - c.b);
            return {lum, lum * 0.60f, 0.0f, 1.0f};
        }
        case 4: {
            const float lum = stretchContrast(dotLuma(c.r, c.g, c.b));
            return {lum, lum, lum, 1.0f};
        }
        default:
            return {c.r, c.g, c.b, 1.0f};
    }
}

// Blends along x in the two rows and then along y between them. The size check has to precede
// axisTaps, which cannot clamp to an empty image; a source that fails it reads as opaque black.
StageReferenceColor sampleBilinear(const PixelBuffer& image, float u, float v) {
    if (!holdsItsPixels(image)) return {0.0f, 0.0f, 0.0f, 1.0f};
    const AxisTaps x = axisTaps(u, image.width);
    const AxisTaps y = axisTaps(v, image.height);
    const StageReferenceColor top = lerp(texel(image, x.lo, y.lo), texel(image, x.hi, y.lo), x.weightHi);
    const StageReferenceColor bottom = lerp(texel(image, x.lo, y.hi), texel(image, x.hi, y.hi), x.weightHi);
    return lerp(top, bottom, y.weightHi);
}

StageReferenceColor shadeFragment(const PixelBuffer& source, const StageUniforms& uniforms, float sx,
                                  float sy) {
    const auto& dst = uniforms.dstRect;
    // Returns before the filter runs, so the letter-box keeps its colour under every filter. The
    // strict comparisons count points exactly on the border as inside.
    if (sx < dst[0] || sx > dst[0] + dst[2] || sy < dst[1] || sy > dst[1] + dst[3]) return kLetterBox;

    const float localX = (sx - dst[0]) / std::max(kMinDstSide, dst[2]);
    const float localY = (sy - dst[1]) / std::max(kMinDstSide, dst[3]);
    const auto& uvRect = uniforms.uvRect;
    const float u = uvRect[0] + localX * uvRect[2];
    const float v = uvRect[1] + localY * uvRect[3];

    StageReferenceColor col;
    switch (selectedScaling(uniforms.scaling[0])) {
        case 1:
            col = samplePixels(source, uniforms, localX, localY);
            break;
        case 2:
            col = sampleEdges(source, u, v, edgeSteepness(uniforms.scaleAndFilter[0]));
            break;
        default:
            col = sampleBilinear(source, u, v);
            // Sharpening runs before applyFilter, since its neighbour samples are unfiltered
            // source colours and must be compared with one of the same kind.
            if (sharpeningApplies(uniforms)) col = unsharpMask(source, uniforms, u, v, col);
            break;
    }
    return applyFilter(col, selectedFilter(uniforms.scaleAndFilter[1]));
}

// A width or height of zero or less yields an empty buffer. Samples are taken at pixel centres: a
// width of 4 gives 0.125, 0.375, 0.625 and 0.875. Row 0 is the top of the canvas.
PixelBuffer render(const PixelBuffer& source, const StageUniforms& uniforms, int width, int height) {
    if (width <= 0 || height <= 0) return {};
    PixelBuffer out = PixelBuffer::make(width, height);
    for (int y = 0; y < height; ++y) {
        const float sy = (static_cast<float>(y) + 0.5f) / static_cast<float>(height);
        std::uint8_t* row = out.row(y);
        for (int x = 0; x < width; ++x) {
            const float sx = (static_cast<float>(x) + 0.5f) / static_cast<float>(width);
            const StageReferenceColor c = shadeFragment(source, uniforms, sx, sy);
            std::uint8_t* p = row + static_cast<std::size_t>(x) * 4;
            p[0] = toByte(c.b);
            p[1] = toByte(c.g);
            p[2] = toByte(c.r);
            p[3] = toByte(c.a);
        }
    }
    return out;
}

}  // namespace vistrel::StageReference

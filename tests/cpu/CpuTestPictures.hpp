/*
 * Builds repeatable test pictures and uniforms, and finds the worst byte between two pictures.
 * Tests draw noisePicture with values from makeUniforms, then stream the result of compareBytes
 * into their failure messages.
 */
#pragma once

#include <cstdint>
#include <cstdlib>
#include <ostream>

#include "platform/PixelBuffer.hpp"
#include "stage/StageUniforms.hpp"

namespace vistrel::testing {

// Noise with hard edges: every neighbour differs, so the mask and the
// sampler's weights show in every pixel, and a transposed, mirrored or
// channel-swapped result cannot match.
inline PixelBuffer noisePicture(int width, int height) {
    PixelBuffer image = PixelBuffer::make(width, height);
    // A fixed start makes equal sizes give equal pictures on every call.
    std::uint32_t state = 0x9E3779B9u;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Unsigned arithmetic wraps by definition, so the sequence is the same on every
            // platform.
            state = state * 1664525u + 1013904223u;
            std::uint8_t* p = image.row(y) + x * 4;
            // Blocks three wide and two high; every fifth one along a row is an edge.
            const bool edge = (x / 3 + y / 2) % 5 == 0;
            p[0] = static_cast<std::uint8_t>(edge ? 255 : (state >> 24));
            p[1] = static_cast<std::uint8_t>(edge ? 0 : (state >> 16));
            // A ramp from 0 to 255; the guard avoids dividing by zero at width 1.
            p[2] = static_cast<std::uint8_t>((x * 255) / (width > 1 ? width - 1 : 1));
            p[3] = 255;
        }
    }
    return image;
}

// Coordinates of -1 mean that no byte differed.
struct ByteDifference {
    int largest = 0;
    int x = -1;
    int y = -1;
    int channel = -1;
};

inline std::ostream& operator<<(std::ostream& out, const ByteDifference& d) {
    if (d.x < 0) return out << "no difference";
    return out << "largest difference " << d.largest << "/255 at (" << d.x << ", " << d.y << ") channel "
               << d.channel;
}

// The largest per-channel difference; sizes must agree.
inline ByteDifference compareBytes(const PixelBuffer& got, const PixelBuffer& expected) {
    ByteDifference worst;
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            for (int c = 0; c < 4; ++c) {
                const int d = std::abs(got.row(y)[x * 4 + c] - expected.row(y)[x * 4 + c]);
                // Strictly greater, so the first of equal differences is kept.
                if (d > worst.largest) worst = {d, x, y, c};
            }
        }
    }
    return worst;
}

inline StageUniforms makeUniforms(std::array<float, 4> uv, std::array<float, 4> dst, std::array<float, 2> tex,
                                  float scale, float filter) {
    // Fields not set here keep their defaults.
    StageUniforms u;
    u.uvRect = uv;
    u.dstRect = dst;
    u.texSize = tex;
    u.scaleAndFilter = {scale, filter};
    return u;
}

}  // namespace vistrel::testing

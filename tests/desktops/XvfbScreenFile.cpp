/*
 * Counts lit pixels in a screen dump by taking the image's layout from its header, then seeking to
 * each pixel of the square in turn.
 */
#include "XvfbScreenFile.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>

namespace vistrel::testing {

namespace {

// The XWD header's fields this reader needs, by their index among its 32-bit words.
constexpr int kHeaderSize = 0;
constexpr int kWidth = 4;
constexpr int kHeight = 5;
constexpr int kBitsPerPixel = 11;
constexpr int kBytesPerLine = 12;
constexpr int kColourCount = 19;

}  // namespace

int XvfbScreenFile::litPixelsAround(int cx, int cy, int half) const {
    std::ifstream in(path_, std::ios::binary);
    std::array<unsigned char, 100> header{};
    if (!in.read(reinterpret_cast<char*>(header.data()), header.size())) return -1;
    const auto field = [&](int index) {
        const unsigned char* p = header.data() + index * 4;
        return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
    };
    const int width = static_cast<int>(field(kWidth));
    const int height = static_cast<int>(field(kHeight));
    const std::uint32_t bytesPerLine = field(kBytesPerLine);
    if (field(kBitsPerPixel) != 32 || width == 0 || height == 0) return -1;
    // Pixels follow the header and a colour table of 12 bytes an entry: a 160-byte header with 256
    // colours puts them at 160 + 3072 = 3232.
    const std::streamoff pixels = field(kHeaderSize) + field(kColourCount) * 12;
    int lit = 0;
    // Clipped to the screen: cy 5 with half 12 covers rows 0 to 16 at most, and a square wholly
    // outside gives 0, not -1.
    for (int y = std::max(cy - half, 0); y < std::min(cy + half, height); ++y) {
        std::array<unsigned char, 4> px{};
        for (int x = std::max(cx - half, 0); x < std::min(cx + half, width); ++x) {
            in.seekg(pixels + static_cast<std::streamoff>(y) * bytesPerLine + x * 4);
            if (!in.read(reinterpret_cast<char*>(px.data()), 4)) return -1;
            // The fourth byte is left out, so a value there alone does not count.
            if (px[0] || px[1] || px[2]) ++lit;
        }
    }
    return lit;
}

}  // namespace vistrel::testing

#pragma once

#include <cstdint>

// The picture the capture tests look for: square cells whose colour follows
// from their column and row, so any pixel of a captured frame can be checked
// against where it came from. Blue is always 0x60 and red and green stay in
// 40..199, so no cell ever has the colour of a Vistrel stand-in window.
namespace vistrel::testing::grid {

inline constexpr int kCell = 20;

inline std::uint32_t cellColour(int column, int row) {
    const auto r = static_cast<std::uint32_t>(40 + (column * 29) % 160);
    const auto g = static_cast<std::uint32_t>(40 + (row * 31) % 160);
    return (r << 16) | (g << 8) | 0x60u;
}

// The colour of the grid at a pixel of the window's own coordinates.
inline std::uint32_t colourAt(int x, int y) { return cellColour(x / kCell, y / kCell); }

}  // namespace vistrel::testing::grid

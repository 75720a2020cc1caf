#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vistrel {

// What the edge scaling needs of one pair of source rows, per inside output
// column (index c - colBegin of the plan): the corners of the column's cell
// per channel (red, green, blue) as fixed-point values, the cell's lowest and
// highest value per channel, and whether the cell splits along its top-left
// to bottom-right diagonal. Output rows that share the pair of source rows
// share these; only the vertical place within the cell differs.
struct CpuEdgeCells {
    // Corners: top-left, top-right, bottom-left, bottom-right.
    static constexpr std::size_t kCorners = 4;
    using Column = std::vector<std::int16_t>;

    std::array<std::array<Column, 3>, kCorners> corner;
    std::array<Column, 3> low;
    std::array<Column, 3> high;
    std::vector<std::uint8_t> mainDiagonal;
};

}  // namespace vistrel

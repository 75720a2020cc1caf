#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vistrel {

// What the edge scaling needs of one pair of source rows, per inside output
// column (index c - colBegin of the plan): the column's cell as two pairs of
// fixed-point values per channel (red, green, blue), the upper row's left and
// right texel and the lower row's, left in the low 16 bits. Output rows that
// share the pair of source rows share these; only the vertical place within
// the cell differs. Beside them, per channel, the cell's lowest value (low
// 16 bits) and highest (bits 16 to 30); bit 31 of red's is set where the
// cell splits along its top-left to bottom-right diagonal.
struct CpuEdgeCells {
    using Pairs = std::vector<std::uint32_t>;
    static constexpr std::uint32_t kMainDiagonal = 0x80000000u;

    std::array<Pairs, 3> top;
    std::array<Pairs, 3> bottom;
    std::array<Pairs, 3> range;
    // Working room: one source row as pairs, indexed by source column.
    Pairs rowPairs;
};

}  // namespace vistrel

#pragma once

#include <cstdint>
#include <vector>

namespace vistrel {

// The 2x2 cells the edge scaling reads along one axis, for every inside
// output column (or output row) of a frame: the cell's two texels, the same
// one where clamp-to-edge folds them together, and how far the point lies
// from the first towards the second in units of 1/32768 (0 where they are
// the same texel).
struct CpuCellAxis {
    std::vector<std::int32_t> lo;
    std::vector<std::int32_t> hi;
    std::vector<std::int32_t> weight;

    void resize(std::size_t n) {
        lo.assign(n, 0);
        hi.assign(n, 0);
        weight.assign(n, 0);
    }
};

}  // namespace vistrel

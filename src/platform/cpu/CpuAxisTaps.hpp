#pragma once

#include <cstdint>
#include <vector>

namespace vistrel {

// The bilinear taps of one sampling position along one axis, for every
// output column (or row) of a frame: the lower texel index and the weight of
// the texel after it, in units of 1/32768. The upper texel is always lo + 1;
// where clamp-to-edge makes both taps the same texel the weight is 0, which
// yields that texel exactly, so the kernels never need a second index.
struct CpuAxisTaps {
    std::vector<std::int32_t> lo;
    std::vector<std::int16_t> weight;

    void resize(std::size_t n) {
        lo.assign(n, 0);
        weight.assign(n, 0);
    }
};

}  // namespace vistrel

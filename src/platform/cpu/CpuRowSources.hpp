#pragma once

#include <cstdint>

namespace vistrel {

// The source as one output row of the stage program sees it, per channel
// (red, green, blue), as fixed-point values indexed by source column:
//  - `centre`: the source lerped vertically at the row's v;
//  - `masked`: what the horizontal centre tap reads. With the unsharp mask
//    it is the centre row with the mask's vertical part already applied
//    ((1 + amount) * centre - amount / 4 * (above + below)); without it, the
//    centre row itself.
// Entries from srcColMin to srcColMax of the plan are valid; the arrays
// extend at least 2 * CpuStagePlan::kGroup entries further, so vector loads
// near the end stay inside them.
struct CpuRowSources {
    const std::int16_t* centre[3] = {};
    const std::int16_t* masked[3] = {};
};

}  // namespace vistrel

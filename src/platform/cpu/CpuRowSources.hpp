#pragma once

namespace vistrel {

// The source as one output row of the stage program sees it: for each tap
// row (centre, v + step, v - step) and each channel (red, green, blue), the
// source lerped vertically at that row's v, as floats indexed by source
// column. Entries from srcColMin to srcColMax of the plan are valid; the
// arrays extend at least CpuStagePlan::kGroup entries further, so vector
// loads near the end stay inside them.
struct CpuRowSources {
    const float* rows[3][3] = {};
};

}  // namespace vistrel

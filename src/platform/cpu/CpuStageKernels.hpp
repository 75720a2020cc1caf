#pragma once

#include <cstdint>

#include "platform/cpu/CpuRowSources.hpp"
#include "platform/cpu/CpuStagePlan.hpp"

// The inner loops of the CPU executor. Each renders the inside part of one
// output row, columns [colBegin, colEnd) of the plan, as BGRA words into
// `out` (which points at column colBegin). Both give the same bytes.
namespace vistrel::CpuStageKernels {

void renderRowPortable(const CpuStagePlan& plan, const CpuRowSources& sources, std::uint32_t* out);

#if defined(VISTREL_CPU_HAS_AVX2_KERNEL)
// Needs AVX2; the caller checks the processor first.
void renderRowAvx2(const CpuStagePlan& plan, const CpuRowSources& sources, std::uint32_t* out);
#endif

}  // namespace vistrel::CpuStageKernels

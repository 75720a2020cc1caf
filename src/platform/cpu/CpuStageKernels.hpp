#pragma once

#include <cstdint>

#include "platform/cpu/CpuRowSources.hpp"
#include "platform/cpu/CpuStagePlan.hpp"

// The inner loops of the CPU executor. The column steps render inside
// columns [first, first + count) of one output row (counted from the plan's
// colBegin) as BGRA words into `out`, which points at column colBegin; only
// those columns are written. Both kernels give the same bytes.
namespace vistrel::CpuStageKernels {

void renderColumnsPortable(const CpuStagePlan& plan, const CpuRowSources& sources, int first, int count,
                           std::uint32_t* out);

// Per source row: out[x] = lerp(top[x], bottom[x], weight) for x in [from, to].
void lerpRowPortable(const std::int16_t* top, const std::int16_t* bottom, std::int16_t weight, int from, int to,
                     std::int16_t* out);
// Per source row, with the mask: the centre row with the mask's vertical
// part applied (CpuRowSources::masked), for the plan's source columns.
void maskRowPortable(const CpuStagePlan& plan, const std::int16_t* centre, const std::int16_t* above,
                     const std::int16_t* below, std::int16_t* out);

#if defined(VISTREL_CPU_HAS_AVX2_KERNEL)
// Need AVX2; the caller checks the processor first. The row steps work
// sixteen values at a time and may write up to 15 entries past the last
// column (the rows have room for it).
void renderColumnsAvx2(const CpuStagePlan& plan, const CpuRowSources& sources, int first, int count,
                       std::uint32_t* out);
void lerpRowAvx2(const std::int16_t* top, const std::int16_t* bottom, std::int16_t weight, int from, int to,
                 std::int16_t* out);
void maskRowAvx2(const CpuStagePlan& plan, const std::int16_t* centre, const std::int16_t* above,
                 const std::int16_t* below, std::int16_t* out);
#endif

}  // namespace vistrel::CpuStageKernels

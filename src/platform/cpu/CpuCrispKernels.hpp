#pragma once

#include <cstdint>

#include "platform/PixelBuffer.hpp"
#include "platform/cpu/CpuEdgeCells.hpp"
#include "platform/cpu/CpuStagePlan.hpp"

// The inner loops of the CPU executor's pixel and edge scalings. Like the
// smooth kernels they render inside columns [first, first + count) of one
// output row (counted from the plan's colBegin) as BGRA words into `out`,
// which points at column colBegin, and write only those columns.
namespace vistrel::CpuCrispKernels {

// The nearest texel of each column from source row `sourceRow`, filtered.
// Without a filter the source's bytes come through unchanged, alpha 255.
void renderPixels(const CpuStagePlan& plan, const PixelBuffer& source, int sourceRow, int first, int count,
                  std::uint32_t* out);

// The cells of inside columns [first, first + count) between two decoded
// source rows (per channel, indexed by source column): their pairs of
// texels, ranges and diagonal.
void fillEdgeCells(const CpuStagePlan& plan, const std::int16_t* const (&top)[3], const std::int16_t* const (&bottom)[3],
                   int first, int count, CpuEdgeCells& cells);

// Each column's cell at the vertical place `weightY` (1/32768): the weights
// of the triangle that holds the point, the ramp steepened about the middle
// of the cell's range, the filter.
void renderEdges(const CpuStagePlan& plan, const CpuEdgeCells& cells, std::int32_t weightY, int first, int count,
                 std::uint32_t* out);

}  // namespace vistrel::CpuCrispKernels

#pragma once

namespace vistrel {

// Which inner loop the CPU executor runs: AVX2 where the processor has it,
// or the portable one. Tests force each; the application leaves it automatic.
enum class CpuKernelPath { automatic, avx2, portable };

}  // namespace vistrel

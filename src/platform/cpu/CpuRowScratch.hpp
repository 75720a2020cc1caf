#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/PixelBuffer.hpp"
#include "platform/cpu/CpuEdgeCells.hpp"
#include "platform/cpu/CpuKernelPath.hpp"
#include "platform/cpu/CpuRowSources.hpp"
#include "platform/cpu/CpuStagePlan.hpp"

namespace vistrel {

// One thread's working memory for a band of output rows: source rows turned
// into planar fixed-point values (a small cache, since neighbouring output
// rows read the same source rows), the vertically lerped rows, and the centre
// row with the mask's vertical part applied, which the kernels read.
class CpuRowScratch {
public:
    // Forgets cached rows; call at the start of every band, since a new band
    // may belong to a new frame or plan. `path` is the kernel the row steps
    // run on (never automatic).
    void begin(const CpuStagePlan& plan, CpuKernelPath path);
    // The rows for output row y of the plan (inside the destination).
    CpuRowSources sourcesFor(const CpuStagePlan& plan, const PixelBuffer& source, int y);
    // The edge scaling's cells for output row y of the plan (inside the
    // destination), filled for inside columns [first, first + count).
    const CpuEdgeCells& edgeCellsFor(const CpuStagePlan& plan, const PixelBuffer& source, int y, int first,
                                     int count);

private:
    static constexpr int kSlots = 8;
    using Planes = std::array<std::vector<std::int16_t>, 3>;
    struct DecodedRow {
        int sourceRow = -1;
        Planes channels;
    };
    struct LerpedRow {
        int lo = -1;
        std::int16_t weight = 0;
        Planes channels;
    };

    const DecodedRow& decoded(const CpuStagePlan& plan, const PixelBuffer& source, int row);
    // Whether the row changed.
    bool lerp(const CpuStagePlan& plan, const PixelBuffer& source, int set, int y);
    void applyVerticalMask(const CpuStagePlan& plan);

    CpuKernelPath path_ = CpuKernelPath::portable;
    int length_ = 0;
    std::array<DecodedRow, kSlots> decoded_;
    std::array<LerpedRow, 3> lerped_;
    Planes masked_;
    // The pair of source rows and the columns the edge cells were made for.
    std::array<int, 4> cellsKey_{-1, -1, 0, 0};
    CpuEdgeCells cells_;
};

}  // namespace vistrel

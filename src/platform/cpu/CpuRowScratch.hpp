#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/PixelBuffer.hpp"
#include "platform/cpu/CpuRowSources.hpp"
#include "platform/cpu/CpuStagePlan.hpp"

namespace vistrel {

// One thread's working memory for a band of output rows: source rows turned
// into planar floats (a small cache, since neighbouring output rows read the
// same source rows), and the vertically lerped rows the kernels read.
class CpuRowScratch {
public:
    // Forgets cached rows; call at the start of every band, since a new band
    // may belong to a new frame or plan.
    void begin(const CpuStagePlan& plan);
    // The lerped rows for output row y of the plan (inside the destination).
    CpuRowSources sourcesFor(const CpuStagePlan& plan, const PixelBuffer& source, int y);

private:
    static constexpr int kSlots = 8;
    struct DecodedRow {
        int sourceRow = -1;
        std::array<std::vector<float>, 3> channels;
    };
    struct LerpedRow {
        int lo = -1;
        float weight = 0.0f;
        std::array<std::vector<float>, 3> channels;
    };

    const DecodedRow& decoded(const CpuStagePlan& plan, const PixelBuffer& source, int row);
    void lerp(const CpuStagePlan& plan, const PixelBuffer& source, int set, int y);

    int length_ = 0;
    std::array<DecodedRow, kSlots> decoded_;
    std::array<LerpedRow, 3> lerped_;
};

}  // namespace vistrel

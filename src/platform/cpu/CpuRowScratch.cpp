#include "platform/cpu/CpuRowScratch.hpp"

#include <algorithm>
#include <cstddef>

namespace vistrel {

namespace {

// Bytes to floats by the same division the reference and GL's unorm
// conversion use; a multiplication by 1/255 would round differently.
struct UnormTable {
    float value[256] = {};
    UnormTable() {
        for (int i = 0; i < 256; ++i) value[i] = static_cast<float>(i) / 255.0f;
    }
};

const UnormTable& unorm() {
    static const UnormTable table;
    return table;
}

}  // namespace

void CpuRowScratch::begin(const CpuStagePlan& plan) {
    // Room for the never-weighted partner at srcWidth and for vector loads
    // of a whole group past the last texel; the tail stays zero.
    const int length = plan.srcWidth + 2 * CpuStagePlan::kGroup + 2;
    if (length != length_) {
        length_ = length;
        for (auto& row : decoded_)
            for (auto& c : row.channels) c.assign(static_cast<std::size_t>(length), 0.0f);
        for (auto& row : lerped_)
            for (auto& c : row.channels) c.assign(static_cast<std::size_t>(length), 0.0f);
    }
    for (auto& row : decoded_) row.sourceRow = -1;
    for (auto& row : lerped_) row.lo = -1;
}

const CpuRowScratch::DecodedRow& CpuRowScratch::decoded(const CpuStagePlan& plan, const PixelBuffer& source,
                                                        int row) {
    DecodedRow& slot = decoded_[static_cast<std::size_t>(row % kSlots)];
    if (slot.sourceRow == row) return slot;
    slot.sourceRow = row;
    const auto& table = unorm().value;
    const std::uint8_t* bytes = source.row(row);
    const int last = std::min(plan.srcColMax, plan.srcWidth - 1);
    float* r = slot.channels[0].data();
    float* g = slot.channels[1].data();
    float* b = slot.channels[2].data();
    for (int x = plan.srcColMin; x <= last; ++x) {
        const std::uint8_t* p = bytes + static_cast<std::size_t>(x) * 4;
        r[x] = table[p[2]];
        g[x] = table[p[1]];
        b[x] = table[p[0]];
    }
    return slot;
}

void CpuRowScratch::lerp(const CpuStagePlan& plan, const PixelBuffer& source, int set, int y) {
    const auto index = static_cast<std::size_t>(y);
    const int lo = plan.rows[set].lo[index];
    const float w = plan.rows[set].weight[index];
    LerpedRow& out = lerped_[static_cast<std::size_t>(set)];
    if (out.lo == lo && out.weight == w) return;
    out.lo = lo;
    out.weight = w;
    // lo and hi never share a cache slot, so both references stay valid.
    const DecodedRow& top = decoded(plan, source, lo);
    const DecodedRow& bottom = decoded(plan, source, std::min(lo + 1, plan.srcHeight - 1));
    for (int k = 0; k < 3; ++k) {
        const float* a = top.channels[k].data();
        const float* b = bottom.channels[k].data();
        float* v = out.channels[k].data();
        for (int x = plan.srcColMin; x <= plan.srcColMax; ++x) v[x] = a[x] + (b[x] - a[x]) * w;
    }
}

CpuRowSources CpuRowScratch::sourcesFor(const CpuStagePlan& plan, const PixelBuffer& source, int y) {
    CpuRowSources sources;
    for (int set = 0; set < plan.tapSets(); ++set) {
        lerp(plan, source, set, y);
        for (int k = 0; k < 3; ++k) sources.rows[set][k] = lerped_[static_cast<std::size_t>(set)].channels[k].data();
    }
    return sources;
}

}  // namespace vistrel

#include "platform/cpu/CpuStagePlan.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "stage/StageReference.hpp"

namespace vistrel {

namespace {

constexpr float kMinDstSide = 0.0001f;

struct Tap {
    std::int32_t lo = 0;
    float weight = 0.0f;
};

// One bilinear tap along an axis, exactly as GL samples it: texel centres at
// (i + 0.5) / size, clamp-to-edge. Positions beyond the texture behave like
// one texel past its edge, which also keeps infinities and NaN away from the
// integer conversion.
Tap axisTap(float coord, int size) {
    float t = coord * static_cast<float>(size) - 0.5f;
    if (!(t > -1.0f)) t = -1.0f;
    if (!(t < static_cast<float>(size))) t = static_cast<float>(size);
    const float base = std::floor(t);
    const int i = static_cast<int>(base);
    const int lo = std::clamp(i, 0, size - 1);
    const int hi = std::clamp(i + 1, 0, size - 1);
    // Both taps on one texel: weight 0 gives that texel exactly.
    return {lo, lo == hi ? 0.0f : t - base};
}

// The program's test: a pixel centre exactly on an edge is inside.
bool inside(float s, float origin, float extent) { return !(s < origin || s > origin + extent); }

float pixelCentre(int i, int n) { return (static_cast<float>(i) + 0.5f) / static_cast<float>(n); }

// Inside pixels form one run, as the centres grow with the index.
void insideRun(float origin, float extent, int n, int& begin, int& end) {
    begin = 0;
    while (begin < n && !inside(pixelCentre(begin, n), origin, extent)) ++begin;
    end = begin;
    while (end < n && inside(pixelCentre(end, n), origin, extent)) ++end;
}

std::uint8_t toByte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

void buildColumns(CpuStagePlan& plan) {
    const auto& dst = plan.uniforms.dstRect;
    const auto& uv = plan.uniforms.uvRect;
    const int n = plan.insideColumns();
    const int padded = plan.groups() * CpuStagePlan::kGroup;
    const float step = 0.75f / plan.uniforms.texSize[0];
    for (int s = 0; s < plan.tapSets(); ++s) plan.cols[s].resize(static_cast<std::size_t>(padded));
    plan.srcColMin = plan.srcWidth;
    plan.srcColMax = 0;
    for (int i = 0; i < padded; ++i) {
        // The padding repeats the last inside column; its results are never stored.
        const int x = plan.colBegin + std::min(i, n - 1);
        const float localX = (pixelCentre(x, plan.outWidth) - dst[0]) / std::max(kMinDstSide, dst[2]);
        const float u = uv[0] + localX * uv[2];
        const float coords[3] = {u, u + step, u - step};
        for (int s = 0; s < plan.tapSets(); ++s) {
            const Tap tap = axisTap(coords[s], plan.srcWidth);
            plan.cols[s].lo[static_cast<std::size_t>(i)] = tap.lo;
            plan.cols[s].weight[static_cast<std::size_t>(i)] = tap.weight;
            plan.srcColMin = std::min(plan.srcColMin, tap.lo);
            plan.srcColMax = std::max(plan.srcColMax, tap.lo + 1);
        }
    }
    for (int s = 0; s < plan.tapSets(); ++s) {
        plan.groupBase[s].assign(static_cast<std::size_t>(plan.groups()), 0);
        plan.groupFits[s].assign(static_cast<std::size_t>(plan.groups()), 0);
        for (int g = 0; g < plan.groups(); ++g) {
            const auto first = plan.cols[s].lo.begin() + g * CpuStagePlan::kGroup;
            const auto [lowest, highest] = std::minmax_element(first, first + CpuStagePlan::kGroup);
            plan.groupBase[s][static_cast<std::size_t>(g)] = *lowest;
            plan.groupFits[s][static_cast<std::size_t>(g)] = *highest - *lowest < CpuStagePlan::kGroup ? 1 : 0;
        }
    }
}

void buildRows(CpuStagePlan& plan) {
    const auto& dst = plan.uniforms.dstRect;
    const auto& uv = plan.uniforms.uvRect;
    const float step = 0.75f / plan.uniforms.texSize[1];
    for (int s = 0; s < plan.tapSets(); ++s) plan.rows[s].resize(static_cast<std::size_t>(plan.outHeight));
    for (int y = plan.rowBegin; y < plan.rowEnd; ++y) {
        const float localY = (pixelCentre(y, plan.outHeight) - dst[1]) / std::max(kMinDstSide, dst[3]);
        const float v = uv[1] + localY * uv[3];
        const float coords[3] = {v, v + step, v - step};
        for (int s = 0; s < plan.tapSets(); ++s) {
            const Tap tap = axisTap(coords[s], plan.srcHeight);
            plan.rows[s].lo[static_cast<std::size_t>(y)] = tap.lo;
            plan.rows[s].weight[static_cast<std::size_t>(y)] = tap.weight;
        }
    }
}

}  // namespace

CpuStagePlan CpuStagePlan::make(const StageUniforms& uniforms, int srcWidth, int srcHeight, int outWidth,
                                int outHeight) {
    CpuStagePlan plan;
    plan.uniforms = uniforms;
    plan.srcWidth = std::max(srcWidth, 1);
    plan.srcHeight = std::max(srcHeight, 1);
    plan.outWidth = std::max(outWidth, 0);
    plan.outHeight = std::max(outHeight, 0);
    plan.sharpen = StageReference::sharpeningApplies(uniforms);
    plan.amount = StageReference::sharpeningAmount(uniforms.scaleAndFilter[0]);
    plan.filter = StageReference::selectedFilter(uniforms.scaleAndFilter[1]);
    plan.letterBox = 0xFF000000u | (std::uint32_t{toByte(0.03f)} << 16) | (std::uint32_t{toByte(0.04f)} << 8) |
                     std::uint32_t{toByte(0.07f)};

    insideRun(uniforms.dstRect[0], uniforms.dstRect[2], plan.outWidth, plan.colBegin, plan.colEnd);
    insideRun(uniforms.dstRect[1], uniforms.dstRect[3], plan.outHeight, plan.rowBegin, plan.rowEnd);
    if (plan.colBegin == plan.colEnd || plan.rowBegin == plan.rowEnd) {
        // Nothing inside: the whole frame is letter-box.
        plan.colBegin = plan.colEnd = 0;
        plan.rowBegin = plan.rowEnd = 0;
        return plan;
    }
    buildColumns(plan);
    buildRows(plan);
    return plan;
}

}  // namespace vistrel

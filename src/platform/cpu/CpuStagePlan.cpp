/*
 * Works out, ahead of drawing, which source texels each output column and row reads and with what
 * weights. make finds the run of pixels inside the destination rectangle, then fills either the
 * smooth tables (bilinear taps, mask taps and shuffle groups) or the tables of the pixel or edge
 * scaling. Column tables are counted from colBegin, row tables by absolute output row. The same
 * tables answer the reverse question, which output pixels read a given span of source, so a change
 * in how taps are built must be matched in columnsReading and rowsReading.
 */
#include "platform/cpu/CpuStagePlan.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "platform/cpu/CpuPixelMath.hpp"
#include "stage/StageReference.hpp"

namespace vistrel {

namespace {

// Keeps the division by the destination's side finite when the rectangle has no width or height.
constexpr float kMinDstSide = 0.0001f;

// A tap's value is (1 - weight) * texel[lo] + weight * texel[lo + 1].
struct Tap {
    std::int32_t lo = 0;
    float weight = 0.0f;
};

// One bilinear tap along an axis, exactly as GL samples it: texel centres at
// (i + 0.5) / size, clamp-to-edge. Positions beyond the texture behave like
// one texel past its edge, which also keeps infinities and NaN away from the
// integer conversion.
Tap axisTap(float coord, int size) {
    // With size 4, coord 0.5 gives t = 1.5, so lo = 1 and weight = 0.5.
    float t = coord * static_cast<float>(size) - 0.5f;
    // Written as a negated comparison because NaN fails every comparison and so lands on -1 here;
    // a plain t <= -1 would let it through.
    if (!(t > -1.0f)) t = -1.0f;
    if (!(t < static_cast<float>(size))) t = static_cast<float>(size);
    const float base = std::floor(t);
    const int i = static_cast<int>(base);
    const int lo = std::clamp(i, 0, size - 1);
    // At the last texel hi clamps back to lo, so the caller's lo + 1 may equal size, one past the
    // texture, but then has weight 0.
    const int hi = std::clamp(i + 1, 0, size - 1);
    // Both taps on one texel: weight 0 gives that texel exactly.
    return {lo, lo == hi ? 0.0f : t - base};
}

// The program's test: a pixel centre exactly on an edge is inside.
bool inside(float s, float origin, float extent) { return !(s < origin || s > origin + extent); }

float pixelCentre(int i, int n) { return (static_cast<float>(i) + 0.5f) / static_cast<float>(n); }

// Inside pixels form one run, as the centres grow with the index.
void insideRun(float origin, float extent, int n, int& begin, int& end) {
    // With n = 10, origin 0.2 and extent 0.5, the centres 0.25 to 0.65 are inside, giving begin 2
    // and end 7. If no centre is inside, begin and end both come out as n.
    begin = 0;
    while (begin < n && !inside(pixelCentre(begin, n), origin, extent)) ++begin;
    end = begin;
    while (end < n && inside(pixelCentre(end, n), origin, extent)) ++end;
}

std::uint8_t toByte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// The texels and weights of the mask's two horizontal taps at one column:
// four texels from the lower one, the weights of those hit twice added
// before rounding; or, if the taps lie further apart, each tap's own pair.
void setSides(CpuStagePlan& plan, std::size_t i, const Tap& minus, const Tap& plus, float amount) {
    // Either tap may be the lower one, since a negative texture step would swap them.
    const int first = std::min(minus.lo, plus.lo);
    std::array<double, CpuStagePlan::kSideTexels> weight{};
    std::array<std::int32_t, CpuStagePlan::kSideTexels> texel{};
    // A distance of at most 2 puts the higher tap's second texel at index 3, the last slot. For
    // taps at 5 (weight 0.25) and 6 (weight 0.75) the weights are 0.75, 0.25 + 0.25 = 0.5, 0.75
    // and 0.
    if (std::max(minus.lo, plus.lo) - first <= 2) {
        for (const Tap& tap : {minus, plus}) {
            weight[static_cast<std::size_t>(tap.lo - first)] += 1.0 - tap.weight;
            weight[static_cast<std::size_t>(tap.lo - first + 1)] += tap.weight;
        }
        // These indices can run past the last source column, but there the weight is 0, because a
        // tap clamped to the last texel has weight 0.
        for (int k = 0; k < CpuStagePlan::kSideTexels; ++k) texel[static_cast<std::size_t>(k)] = first + k;
    } else {
        // These four are not consecutive, so sidesAreConsecutive later marks the group as not
        // fitting.
        texel = {minus.lo, minus.lo + 1, plus.lo, plus.lo + 1};
        weight = {1.0 - minus.weight, minus.weight, 1.0 - plus.weight, plus.weight};
    }
    for (std::size_t k = 0; k < weight.size(); ++k) {
        plan.sideTexel[k][i] = texel[k];
        // The two taps share amount / 4 as their factor, so a column's four weights add up to
        // about amount / 2.
        plan.sideWeight[k][i] = CpuPixelMath::q15(weight[k] * amount / 4.0);
    }
}

// The byte shuffle that picks each column's 16-bit value out of eight loaded
// from `base`, and whether every column lies within those eight.
bool shuffleFor(const std::int32_t* texels, std::int32_t base, std::array<std::uint8_t, 2 * CpuStagePlan::kGroup>& out) {
    // Once a column falls outside, fits stays false and the remaining entries point at value 0,
    // which keeps the byte indices in range; the caller must then not use the shuffle.
    bool fits = true;
    for (int j = 0; j < CpuStagePlan::kGroup; ++j) {
        const std::int32_t d = texels[j] - base;
        fits = fits && d >= 0 && d < CpuStagePlan::kGroup;
        // Two bytes per value: texel 13 with base 10 has d = 3 and takes bytes 6 and 7.
        const auto byte = static_cast<std::uint8_t>(fits ? 2 * d : 0);
        out[static_cast<std::size_t>(2 * j)] = byte;
        out[static_cast<std::size_t>(2 * j + 1)] = static_cast<std::uint8_t>(byte + 1);
    }
    return fits;
}

// A group has one side shuffle, made from sideTexel[0]. It can stand for the other three taps only
// if they lie exactly 1, 2 and 3 texels further on.
bool sidesAreConsecutive(const CpuStagePlan& plan, std::size_t i) {
    for (std::size_t k = 1; k < CpuStagePlan::kSideTexels; ++k) {
        if (plan.sideTexel[k][i] != plan.sideTexel[0][i] + static_cast<std::int32_t>(k)) return false;
    }
    return true;
}

// Reads whole groups from the column tables, so it must run after they are filled, padding
// included.
void buildGroups(CpuStagePlan& plan) {
    const auto groups = static_cast<std::size_t>(plan.groups());
    plan.centreBase.assign(groups, 0);
    plan.sideBase.assign(groups, 0);
    plan.centreShuffle.assign(groups, {});
    plan.sideShuffle.assign(groups, {});
    plan.groupFits.assign(groups, 0);
    for (std::size_t g = 0; g < groups; ++g) {
        const std::size_t first = g * CpuStagePlan::kGroup;
        const std::int32_t* centre = plan.centreCols.lo.data() + first;
        // Taking the smallest texel as base, not the first, keeps offsets from going negative when
        // the picture is mirrored and texels fall as columns rise.
        plan.centreBase[g] = *std::min_element(centre, centre + CpuStagePlan::kGroup);
        bool fits = shuffleFor(centre, plan.centreBase[g], plan.centreShuffle[g]);
        if (plan.sharpen) {
            const std::int32_t* side = plan.sideTexel[0].data() + first;
            plan.sideBase[g] = *std::min_element(side, side + CpuStagePlan::kGroup);
            // shuffleFor stands before && so that the side shuffle is filled even when the centre
            // one did not fit.
            fits = shuffleFor(side, plan.sideBase[g], plan.sideShuffle[g]) && fits;
            for (std::size_t j = first; j < first + CpuStagePlan::kGroup; ++j) fits = fits && sidesAreConsecutive(plan, j);
        }
        plan.groupFits[g] = fits ? 1 : 0;
    }
}

// Needs at least one inside column, since the padding index is n - 1; make returns earlier when
// there is none.
void buildColumns(CpuStagePlan& plan, float amount) {
    const auto& dst = plan.uniforms.dstRect;
    const auto& uv = plan.uniforms.uvRect;
    const int n = plan.insideColumns();
    const auto padded = static_cast<std::size_t>(plan.groups() * CpuStagePlan::kGroup);
    // Three quarters of a texel when texSize holds the source's size, so the mask's taps fall
    // between texel centres.
    const float step = 0.75f / plan.uniforms.texSize[0];
    plan.centreCols.resize(padded);
    for (std::size_t k = 0; k < CpuStagePlan::kSideTexels; ++k) {
        plan.sideTexel[k].assign(plan.sharpen ? padded : 0, 0);
        plan.sideWeight[k].assign(plan.sharpen ? padded : 0, 0);
    }
    // Starts as an inverted range, so the first tap reached sets both ends.
    plan.srcColMin = plan.srcWidth;
    plan.srcColMax = 0;
    // Counts lo + 1 unclamped, so srcColMax can equal srcWidth. Decoded rows need a readable entry
    // there, even though its weight is 0.
    const auto reach = [&plan](const Tap& tap) {
        plan.srcColMin = std::min(plan.srcColMin, tap.lo);
        plan.srcColMax = std::max(plan.srcColMax, tap.lo + 1);
    };
    for (std::size_t i = 0; i < padded; ++i) {
        // The padding repeats the last inside column; its results are never stored.
        const int x = plan.colBegin + std::min(static_cast<int>(i), n - 1);
        // Position across the destination, 0 at its left edge and 1 at its right: a centre of 0.25
        // in a rectangle from 0.2 with width 0.5 gives 0.1.
        const float localX = (pixelCentre(x, plan.outWidth) - dst[0]) / std::max(kMinDstSide, dst[2]);
        const float u = uv[0] + localX * uv[2];
        const Tap centre = axisTap(u, plan.srcWidth);
        reach(centre);
        plan.centreCols.lo[i] = centre.lo;
        plan.centreCols.weight[i] = CpuPixelMath::q15(centre.weight);
        if (!plan.sharpen) continue;
        const Tap plus = axisTap(u + step, plan.srcWidth);
        const Tap minus = axisTap(u - step, plan.srcWidth);
        reach(plus);
        reach(minus);
        setSides(plan, i, minus, plus, amount);
    }
    buildGroups(plan);
}

// Entries outside rowBegin to rowEnd are not computed, so callers must stay within the inside
// rows.
void buildRows(CpuStagePlan& plan) {
    const auto& dst = plan.uniforms.dstRect;
    const auto& uv = plan.uniforms.uvRect;
    const float step = 0.75f / plan.uniforms.texSize[1];
    for (int s = 0; s < plan.tapSets(); ++s) plan.rows[s].resize(static_cast<std::size_t>(plan.outHeight));
    for (int y = plan.rowBegin; y < plan.rowEnd; ++y) {
        const float localY = (pixelCentre(y, plan.outHeight) - dst[1]) / std::max(kMinDstSide, dst[3]);
        const float v = uv[1] + localY * uv[3];
        // Set 0 is the centre tap; sets 1 and 2 lie one step to either side and are computed only
        // as far as tapSets() goes.
        const float coords[3] = {v, v + step, v - step};
        for (int s = 0; s < plan.tapSets(); ++s) {
            const Tap tap = axisTap(coords[s], plan.srcHeight);
            plan.rows[s].lo[static_cast<std::size_t>(y)] = tap.lo;
            plan.rows[s].weight[static_cast<std::size_t>(y)] = CpuPixelMath::q15(tap.weight);
        }
    }
}

// The cell of an edge-scaling point along one axis, as the program finds it:
// texel centres at (i + 0.5) / size, both texels clamped to the texture.
void setCell(CpuCellAxis& axis, std::size_t i, float coord, int size) {
    // Same position and limits as in axisTap, but the second texel is stored already clamped, so
    // readers use hi and must not assume lo + 1.
    float t = coord * static_cast<float>(size) - 0.5f;
    if (!(t > -1.0f)) t = -1.0f;
    if (!(t < static_cast<float>(size))) t = static_cast<float>(size);
    const float base = std::floor(t);
    const int k = static_cast<int>(base);
    axis.lo[i] = std::clamp(k, 0, size - 1);
    axis.hi[i] = std::clamp(k + 1, 0, size - 1);
    // When both ends are one texel the weight has no effect on a blend, and 0 keeps it defined.
    axis.weight[i] = axis.lo[i] == axis.hi[i] ? 0 : CpuPixelMath::q15(t - base);
}

float localX(const CpuStagePlan& plan, int x) {
    const auto& dst = plan.uniforms.dstRect;
    return (pixelCentre(x, plan.outWidth) - dst[0]) / std::max(kMinDstSide, dst[2]);
}

float localY(const CpuStagePlan& plan, int y) {
    const auto& dst = plan.uniforms.dstRect;
    return (pixelCentre(y, plan.outHeight) - dst[1]) / std::max(kMinDstSide, dst[3]);
}

// Fills one of two sets of tables, nearest texels or edge cells, and leaves the other empty. The
// column range here holds clamped texels, so srcColMax stays below srcWidth, unlike in
// buildColumns.
void buildCrispTables(CpuStagePlan& plan) {
    const auto& uv = plan.uniforms.uvRect;
    const auto n = static_cast<std::size_t>(plan.insideColumns());
    plan.srcColMin = plan.srcWidth;
    plan.srcColMax = 0;
    const auto reach = [&plan](int texel) {
        plan.srcColMin = std::min(plan.srcColMin, texel);
        plan.srcColMax = std::max(plan.srcColMax, texel);
    };
    if (plan.scaling == CpuStagePlan::pixels) {
        plan.nearestCols.assign(n, 0);
        plan.nearestRows.assign(static_cast<std::size_t>(plan.outHeight), 0);
        for (std::size_t i = 0; i < n; ++i) {
            const float local = localX(plan, plan.colBegin + static_cast<int>(i));
            // Calls the reference's own function, so the choice of texel on a boundary cannot
            // drift from it.
            plan.nearestCols[i] = StageReference::nearestTexel(uv[0], uv[2], local, plan.srcWidth);
            reach(plan.nearestCols[i]);
        }
        for (int y = plan.rowBegin; y < plan.rowEnd; ++y) {
            plan.nearestRows[static_cast<std::size_t>(y)] =
                StageReference::nearestTexel(uv[1], uv[3], localY(plan, y), plan.srcHeight);
        }
        return;
    }
    plan.cellCols.resize(n);
    plan.cellRows.resize(static_cast<std::size_t>(plan.outHeight));
    for (std::size_t i = 0; i < n; ++i) {
        const float u = uv[0] + localX(plan, plan.colBegin + static_cast<int>(i)) * uv[2];
        setCell(plan.cellCols, i, u, plan.srcWidth);
        reach(plan.cellCols.lo[i]);
        reach(plan.cellCols.hi[i]);
        // Lists, in rising order, the columns whose cell has collapsed onto one texel at the
        // texture's side. It appends, so it relies on the plan being new.
        if (plan.cellCols.lo[i] == plan.cellCols.hi[i]) plan.cellClampedCols.push_back(static_cast<std::int32_t>(i));
    }
    for (int y = plan.rowBegin; y < plan.rowEnd; ++y) {
        const float v = uv[1] + localY(plan, y) * uv[3];
        setCell(plan.cellRows, static_cast<std::size_t>(y), v, plan.srcHeight);
    }
    // Fixed point with 10 fraction bits: a steepness of 2.5 is stored as 2560.
    plan.steepness = static_cast<std::int32_t>(
        std::lround(StageReference::edgeSteepness(plan.uniforms.scaleAndFilter[0]) * 1024.0f));
}

}  // namespace

CpuStagePlan CpuStagePlan::make(const StageUniforms& uniforms, int srcWidth, int srcHeight, int outWidth,
                                int outHeight) {
    CpuStagePlan plan;
    plan.uniforms = uniforms;
    // A side of at least 1 keeps size - 1 from going below 0, which std::clamp needs as its upper
    // bound.
    plan.srcWidth = std::max(srcWidth, 1);
    plan.srcHeight = std::max(srcHeight, 1);
    plan.outWidth = std::max(outWidth, 0);
    plan.outHeight = std::max(outHeight, 0);
    plan.scaling = static_cast<Scaling>(StageReference::selectedScaling(uniforms.scaling[0]));
    // Decided before any table is built, because buildColumns sizes the side tables by it. Pixel
    // and edge scaling do without the mask.
    plan.sharpen = plan.scaling == smooth && StageReference::sharpeningApplies(uniforms);
    const float amount = StageReference::sharpeningAmount(uniforms.scaleAndFilter[0]);
    // Gains use 32768 for 1.0: an amount of 0.5 gives a centre gain of 49152, beyond a signed
    // 16-bit value, and a side gain of 4096.
    plan.centreGain = std::lround((1.0 + amount) * 32768.0);
    plan.sideGain = std::lround(amount / 4.0 * 32768.0);
    plan.filter = StageReference::selectedFilter(uniforms.scaleAndFilter[1]);
    // The channels round to 8, 10 and 18, giving the word 0xFF080A12, which a little-endian
    // processor stores as B, G, R, A.
    plan.letterBox = 0xFF000000u | (std::uint32_t{toByte(0.03f)} << 16) | (std::uint32_t{toByte(0.04f)} << 8) |
                     std::uint32_t{toByte(0.07f)};

    insideRun(uniforms.dstRect[0], uniforms.dstRect[2], plan.outWidth, plan.colBegin, plan.colEnd);
    insideRun(uniforms.dstRect[1], uniforms.dstRect[3], plan.outHeight, plan.rowBegin, plan.rowEnd);
    // One empty axis is enough to leave no inside pixel. Clearing both lets a reader see that from
    // either range alone.
    if (plan.colBegin == plan.colEnd || plan.rowBegin == plan.rowEnd) {
        // Nothing inside: the whole frame is letter-box.
        plan.colBegin = plan.colEnd = 0;
        plan.rowBegin = plan.rowEnd = 0;
        return plan;
    }
    if (plan.scaling != smooth) {
        buildCrispTables(plan);
        return plan;
    }
    buildColumns(plan, amount);
    buildRows(plan);
    return plan;
}

namespace {

// Widens `run` to take in index i.
void include(CpuRowRange& run, int i) {
    // The first index replaces an empty run, whose own bounds would otherwise be drawn into the
    // result. Later ones stretch it over any gap: 3-5 with index 8 becomes 3-9, end excluded.
    if (run.isEmpty()) {
        run = {i, i + 1};
        return;
    }
    run.begin = std::min(run.begin, i);
    run.end = std::max(run.end, i + 1);
}

bool within(int texel, int from, int to) { return texel >= from && texel < to; }

}  // namespace

// Takes source columns [from, to) and returns output columns, hence the added colBegin. The result
// is a single run, so it may include columns that do not read the span, but it does not leave out
// one that does.
CpuRowRange CpuStagePlan::columnsReading(int from, int to) const {
    CpuRowRange run;
    for (int c = 0; c < insideColumns(); ++c) {
        const auto i = static_cast<std::size_t>(c);
        if (scaling != smooth) {
            const bool crispReads = scaling == pixels
                                        ? within(nearestCols[i], from, to)
                                        : within(cellCols.lo[i], from, to) || within(cellCols.hi[i], from, to);
            if (crispReads) include(run, colBegin + c);
            continue;
        }
        // Texels are counted even at weight 0, which can only widen the run. For the span 4 to 6,
        // a centre tap with lo = 3 counts because it also reads texel 4.
        bool reads = within(centreCols.lo[i], from, to) || within(centreCols.lo[i] + 1, from, to);
        for (std::size_t k = 0; sharpen && k < kSideTexels && !reads; ++k) reads = within(sideTexel[k][i], from, to);
        if (reads) include(run, colBegin + c);
    }
    return run;
}

// Walks the inside rows only; letter-box rows read no source and are not reported.
CpuRowRange CpuStagePlan::rowsReading(int from, int to) const {
    CpuRowRange run;
    for (int y = rowBegin; y < rowEnd; ++y) {
        const auto i = static_cast<std::size_t>(y);
        if (scaling != smooth) {
            const bool crispReads = scaling == pixels
                                        ? within(nearestRows[i], from, to)
                                        : within(cellRows.lo[i], from, to) || within(cellRows.hi[i], from, to);
            if (crispReads) include(run, y);
            continue;
        }
        bool reads = false;
        for (int s = 0; s < tapSets() && !reads; ++s) {
            const int lo = rows[static_cast<std::size_t>(s)].lo[i];
            // The second row is clamped, as a tap on the last source row has no row below it to
            // read.
            reads = within(lo, from, to) || within(std::min(lo + 1, srcHeight - 1), from, to);
        }
        if (reads) include(run, y);
    }
    return run;
}

}  // namespace vistrel

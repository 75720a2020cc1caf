#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/cpu/CpuAxisTaps.hpp"
#include "platform/cpu/CpuCellAxis.hpp"
#include "platform/cpu/CpuRowRange.hpp"
#include "stage/StageUniforms.hpp"

namespace vistrel {

// Everything about a frame of the stage program that does not depend on the
// source's pixels, worked out once per change of the uniforms or sizes.
//
// The program's texture coordinate u depends only on the output column and v
// only on the output row, so each of the five taps (centre, ±x, ±y) splits
// into a column table and a row table. The mask is linear up to its clamp,
// so its two vertical taps fold into the source rows once per output row
// (CpuRowSources::masked), and its two horizontal taps into four weighted
// texels per column. Per pixel the kernels then do one lerp, four weighted
// reads, the clamp, the filter and the byte conversion.
struct CpuStagePlan {
    // Tap sets of the row tables.
    enum Tap { centre = 0, plus = 1, minus = 2 };
    // Columns are handled in groups of this many (one 128-bit lane of the
    // vector kernel); the column tables are padded to a whole number of
    // pairs of groups.
    static constexpr int kGroup = 8;
    // Texels the mask's two horizontal taps reach from a column's first one.
    static constexpr int kSideTexels = 4;

    StageUniforms uniforms;
    int outWidth = 0;
    int outHeight = 0;
    int srcWidth = 0;
    int srcHeight = 0;

    // The scaling: smooth (the bilinear taps and mask below), pixels or edges
    // (the tables after them).
    enum Scaling { smooth = 0, pixels = 1, edges = 2 };
    Scaling scaling = smooth;

    bool sharpen = false;
    int filter = 0;
    // The mask's vertical part, in 1/32768: masked = (centreGain * centre -
    // sideGain * (above + below)) / 32768.
    std::int32_t centreGain = 0;
    std::int32_t sideGain = 0;

    // Output columns and rows inside the destination rectangle: [begin, end).
    // Everything else is the letter-box colour. Edges count as inside.
    int colBegin = 0;
    int colEnd = 0;
    int rowBegin = 0;
    int rowEnd = 0;

    // Per inside column (index c - colBegin, padded): the centre tap.
    CpuAxisTaps centreCols;
    // Per inside column, with the mask: the texels of the ±x taps and their
    // weights times amount / 4, in 1/32768. Where the two taps lie next to
    // each other (always, unless the texture claims fewer texels than the
    // source has) the texels are side + 0 .. side + 3.
    std::array<std::vector<std::int32_t>, kSideTexels> sideTexel;
    std::array<std::vector<std::int16_t>, kSideTexels> sideWeight;

    // Per group of kGroup columns, for the vector kernel: the lowest centre
    // and side texel of the group, each column's distance from them as a
    // byte shuffle of 16-bit values, and whether the whole group can be read
    // with 8-wide loads from those bases (every group when magnifying).
    std::vector<std::int32_t> centreBase;
    std::vector<std::int32_t> sideBase;
    std::vector<std::array<std::uint8_t, 2 * kGroup>> centreShuffle;
    std::vector<std::array<std::uint8_t, 2 * kGroup>> sideShuffle;
    std::vector<std::uint8_t> groupFits;

    // Per output row (index y): the taps at v, v + step and v - step. The
    // upper row is min(lo + 1, srcHeight - 1): rows are read from the source,
    // which has no padding row.
    std::array<CpuAxisTaps, 3> rows;

    // Pixels: the texel each inside column (index c - colBegin) and each
    // output row (index y) shows.
    std::vector<std::int32_t> nearestCols;
    std::vector<std::int32_t> nearestRows;

    // Edges: the cells of each inside column (index c - colBegin) and of
    // each output row (index y), and the ramp's steepness in 1/1024.
    CpuCellAxis cellCols;
    CpuCellAxis cellRows;
    // The inside columns whose cell is one texel wide (clamped at the
    // source's left or right edge), in increasing order.
    std::vector<std::int32_t> cellClampedCols;
    std::int32_t steepness = 1024;

    // Source columns the taps reach: [srcColMin, srcColMax]. srcColMax may be
    // srcWidth (the never-weighted partner of the last texel) when smooth.
    int srcColMin = 0;
    int srcColMax = 0;

    // The letter-box colour as a BGRA word.
    std::uint32_t letterBox = 0;

    int insideColumns() const { return colEnd - colBegin; }
    int groups() const { return (insideColumns() + 2 * kGroup - 1) / (2 * kGroup) * 2; }
    int tapSets() const { return sharpen ? 3 : 1; }

    // The output columns (rows) whose taps read any source column (row) in
    // [from, to), as one run; empty when none does. Where a frame changed only
    // there, nothing outside them needs drawing again.
    CpuRowRange columnsReading(int from, int to) const;
    CpuRowRange rowsReading(int from, int to) const;

    // Builds the tables. Sizes below 1 give a plan with nothing inside.
    static CpuStagePlan make(const StageUniforms& uniforms, int srcWidth, int srcHeight, int outWidth,
                             int outHeight);
    // Whether this plan was made for these inputs.
    bool matches(const StageUniforms& u, int sw, int sh, int ow, int oh) const {
        return u == uniforms && sw == srcWidth && sh == srcHeight && ow == outWidth && oh == outHeight;
    }
};

}  // namespace vistrel

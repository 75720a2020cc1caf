#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/cpu/CpuAxisTaps.hpp"
#include "stage/StageUniforms.hpp"

namespace vistrel {

// Everything about a frame of the stage program that does not depend on the
// source's pixels, worked out once per change of the uniforms or sizes.
//
// The program's texture coordinate u depends only on the output column and v
// only on the output row, so each of the five taps (centre, ±x, ±y) splits
// into a column table and a row table. The kernels then do per pixel only
// what truly varies per pixel: horizontal lerps out of rows that were
// already lerped vertically, the mask, the filter and the byte conversion.
struct CpuStagePlan {
    // Tap sets of the column and row tables.
    enum Tap { centre = 0, plus = 1, minus = 2 };
    // Columns are handled in groups of this many by the vector kernel; the
    // column tables are padded to a whole number of groups.
    static constexpr int kGroup = 8;

    StageUniforms uniforms;
    int outWidth = 0;
    int outHeight = 0;
    int srcWidth = 0;
    int srcHeight = 0;

    bool sharpen = false;
    float amount = 0.0f;
    int filter = 0;

    // Output columns and rows inside the destination rectangle: [begin, end).
    // Everything else is the letter-box colour. Edges count as inside.
    int colBegin = 0;
    int colEnd = 0;
    int rowBegin = 0;
    int rowEnd = 0;

    // Per inside column (index c - colBegin, padded to kGroup): the taps at
    // u, u + step and u - step. Only the centre set exists without the mask.
    std::array<CpuAxisTaps, 3> cols;
    // Per group of kGroup columns and per tap set: the lowest lo of the
    // group, and whether all lo of the group lie within kGroup - 1 of it, so
    // that the vector kernel can fetch them with one load and a permutation.
    std::array<std::vector<std::int32_t>, 3> groupBase;
    std::array<std::vector<std::uint8_t>, 3> groupFits;

    // Per output row (index y): the taps at v, v + step and v - step. The
    // upper row is min(lo + 1, srcHeight - 1): rows are read from the source,
    // which has no padding row.
    std::array<CpuAxisTaps, 3> rows;

    // Source columns the taps reach: [srcColMin, srcColMax]. srcColMax may be
    // srcWidth (the never-weighted partner of the last texel).
    int srcColMin = 0;
    int srcColMax = 0;

    // The letter-box colour as a BGRA word.
    std::uint32_t letterBox = 0;

    int insideColumns() const { return colEnd - colBegin; }
    int groups() const { return (insideColumns() + kGroup - 1) / kGroup; }
    int tapSets() const { return sharpen ? 3 : 1; }

    // Builds the tables. Sizes below 1 give a plan with nothing inside.
    static CpuStagePlan make(const StageUniforms& uniforms, int srcWidth, int srcHeight, int outWidth,
                             int outHeight);
    // Whether this plan was made for these inputs.
    bool matches(const StageUniforms& u, int sw, int sh, int ow, int oh) const {
        return u == uniforms && sw == srcWidth && sh == srcHeight && ow == outWidth && oh == outHeight;
    }
};

}  // namespace vistrel

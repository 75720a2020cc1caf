#pragma once

#include <limits>

#include "platform/cpu/CpuRowRange.hpp"

namespace vistrel {

// Rows [rows.begin, rows.end) by columns [columns.begin, columns.end) of an
// image. A whole-width area leaves the columns open (every column), so that
// the rows alone describe it whatever the image's width.
struct CpuArea {
    static constexpr CpuRowRange kEveryColumn{0, std::numeric_limits<int>::max()};

    CpuRowRange rows;
    CpuRowRange columns = kEveryColumn;

    bool isEmpty() const { return rows.isEmpty() || columns.isEmpty(); }
    bool spansEveryColumn() const { return columns == kEveryColumn; }
    CpuArea clippedTo(int width, int height) const { return {rows.clippedTo(height), columns.clippedTo(width)}; }
    friend bool operator==(const CpuArea&, const CpuArea&) = default;
};

}  // namespace vistrel

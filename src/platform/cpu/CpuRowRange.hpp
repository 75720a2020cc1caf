#pragma once

#include <algorithm>

namespace vistrel {

// Rows [begin, end) of an image, top to bottom; also a run of columns.
struct CpuRowRange {
    int begin = 0;
    int end = 0;

    bool isEmpty() const { return end <= begin; }
    int count() const { return std::max(end - begin, 0); }
    CpuRowRange clippedTo(int height) const { return {std::clamp(begin, 0, height), std::clamp(end, 0, height)}; }
    friend bool operator==(const CpuRowRange&, const CpuRowRange&) = default;
};

}  // namespace vistrel

#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace vistrel::testing {

// The smallest value at or above the share (0.5, 0.95) of the values, the
// nearest-rank way; 0 for none.
inline double percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(std::ceil(share * values.size())) - 1;
    return values[std::min(at, values.size() - 1)];
}

}  // namespace vistrel::testing

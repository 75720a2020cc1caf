#pragma once

#include <cstdint>
#include <ctime>

namespace vistrel::x11 {

// CLOCK_MONOTONIC in nanoseconds: the clock every timestamp in the capture
// and the present statistics is read from, so that other processes (a
// benchmark's test client) can put their own times beside them.
inline std::int64_t monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace vistrel::x11
